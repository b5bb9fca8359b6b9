#!/usr/bin/env bash
# Sets everything up, builds, and starts folianta on its working folder's
# database (Folianta.mdb), which is made with a small sample collection when
# it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=$(bash scripts/build.sh Release | tail -n 1)
work="${FOLIANTA_HOME:-$HOME/Folianta}"
mkdir -p "$work"
if [ ! -e "$work/Folianta.mdb" ]; then
  "$dir/tools/folianta-makedb" --sample "$work/Folianta.mdb"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: folianta is a desktop program and needs an X or Wayland session." >&2
  echo "Start it from a desktop session, or give it a virtual one:  xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exe="$(pwd)/$dir/folianta/main/folianta"
cd "$work"
exec "$exe"
