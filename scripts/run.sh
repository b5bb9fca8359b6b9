#!/usr/bin/env bash
# Sets everything up, builds, and starts folianta on its working folder's
# database ($FOLIANTA_HOME, else ~/Folianta), which is made with a small
# sample collection when it is missing. Without a display it says so and
# stops before installing or building anything.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: folianta is a desktop program and needs an X or Wayland session." >&2
  echo "Start it from a desktop session, or give it a virtual one:" >&2
  echo "  bash scripts/setup.sh && xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
bash scripts/setup.sh
dir=$(bash scripts/build.sh Release | tail -n 1)
exec "$dir/folianta-launch"
