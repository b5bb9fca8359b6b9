#!/usr/bin/env bash
# Configures and builds the whole tree in build/<type> (default Release).
# The type Asan is a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/asan (scripts/test-sanitized.sh runs
# the tests on it).
# The build's own output goes to standard error; the last line on standard
# output is the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
type="${1:-Release}"
dir="build/$(echo "$type" | tr '[:upper:]' '[:lower:]')"
# CI builds with warnings as errors (WARNINGS_AS_ERRORS=ON); ccache, when
# present, keeps rebuilds of other checkouts short.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
config=(-DCMAKE_BUILD_TYPE="$type")
if [ "$type" = Asan ]; then
  # Any finding of UBSan ends the test that made it, as ASan's do.
  sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  # Benchmarks measure the Release build; the sanitized one skips them.
  config=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ -DFOLIANTA_BENCH=OFF
    -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
    -DCMAKE_SHARED_LINKER_FLAGS="$sanitize")
fi
cmake -S . -B "$dir" -G Ninja "${config[@]}" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${WARNINGS_AS_ERRORS:-OFF}" "${launcher[@]}" >&2
cmake --build "$dir" -j "$(nproc)" >&2
echo "$dir"
