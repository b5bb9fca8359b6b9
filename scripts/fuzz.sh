#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]
# Builds the libFuzzer targets of tests/fuzz (all, or the ones named) with
# clang in build/fuzz, and runs each for SECONDS (default 5) on a copy of
# its seed corpus, so that runs do not grow the tree's corpus. Stops at the
# first finding, whose input is kept in build/fuzz/findings/<target>/.
# WARNINGS_AS_ERRORS=ON makes warnings errors here too, as in build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
shift || true
dir=build/fuzz
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DFOLIANTA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${WARNINGS_AS_ERRORS:-OFF}" "${launcher[@]}" >&2

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("$name")
  done
fi
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" >&2

# The fuzzers report leaks too; leaks inside the system libraries are
# suppressed as in the sanitized test run.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$work/$target" "$dir/findings/$target"
  cp -R "tests/fuzz/corpus/$target/." "$work/$target/"
  echo "fuzz: $target for ${seconds}s" >&2
  "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/findings/$target/" -print_final_stats=1 "$work/$target" 2>"$work/$target.log" || {
    tail -n 60 "$work/$target.log" >&2
    echo "fuzz: $target found a fault; its input is in $dir/findings/$target/" >&2
    exit 1
  }
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$work/$target.log" | sed "s/^/fuzz: $target /" >&2
done
