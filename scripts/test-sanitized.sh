#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/build.sh Asan: Debug, build/asan) and runs every test on it, with
# the same servers as scripts/test.sh. Any finding fails the test that made
# it; leaks inside system libraries are suppressed in
# tests/sanitizers/lsan.supp, ours never.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=$(bash scripts/build.sh Asan | tail -n 1)
# strict_string_checks makes strndup demand a terminated source, which
# strndup itself never needs; the X keyboard library hands it counted
# names, so that one interceptor is left out.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:intercept_strndup=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
servers=(bash scripts/with-cups.sh)
# The PostgreSQL tests run when the server wrapper is there.
[ -f scripts/with-postgres.sh ] && servers+=(bash scripts/with-postgres.sh)
"${servers[@]}" ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 1800
