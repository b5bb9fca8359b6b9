#!/usr/bin/env bash
# Configures and builds the whole tree in build/<type> (default Release).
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
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${WARNINGS_AS_ERRORS:-OFF}" "${launcher[@]}" >&2
cmake --build "$dir" -j "$(nproc)" >&2
echo "$dir"
