#!/usr/bin/env bash
# Configures and builds the whole tree in build/<type> (default Release).
# The build's own output goes to standard error; the last line on standard
# output is the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
type="${1:-Release}"
dir="build/$(echo "$type" | tr '[:upper:]' '[:lower:]')"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >&2
cmake --build "$dir" -j "$(nproc)" >&2
echo "$dir"
