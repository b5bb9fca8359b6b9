#!/usr/bin/env bash
# with-xvfb.sh COMMAND...
# Runs COMMAND in a virtual X display of its own: Xvfb picks a free display
# number (so tests running at once never share one), and is stopped again
# when COMMAND ends, whether it succeeds or not.
set -euo pipefail

dir=$(mktemp -d)
xvfb=""
stop() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
trap stop EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "with-xvfb: Xvfb gave no display within 10 s" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
