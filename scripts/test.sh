#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=$(bash scripts/build.sh Release | tail -n 1)
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
