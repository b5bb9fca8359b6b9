#!/usr/bin/env bash
# Sets everything up, builds, and runs every test; the printing tests print
# to a CUPS PDF printer, which with-cups.sh provides for the run, and the
# database tests run on a private PostgreSQL server from with-postgres.sh
# as well as on database files. Then each fuzz target runs for a few
# seconds on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=$(bash scripts/build.sh Release | tail -n 1)
bash scripts/with-cups.sh bash scripts/with-postgres.sh ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
bash scripts/fuzz.sh 5
