#!/usr/bin/env bash
# with-cups.sh COMMAND...
# Runs COMMAND with a CUPS server that has the PDF printer "PDF" (cups-pdf),
# which the printing tests print to. When no server answers, one is started
# (cupsd -f in the background) and stopped again when COMMAND ends, whether
# it succeeds or not; a server that was already running is left as it was.
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo -n"

running() { lpstat -r 2>/dev/null | grep -q "scheduler is running"; }

started=""
stop() {
  if [ -n "$started" ]; then
    $sudo kill "$started" 2>/dev/null || true
    for _ in $(seq 100); do running || break; sleep 0.1; done
  fi
}
trap stop EXIT

if ! running; then
  $sudo cupsd -f &
  started=$!
  for _ in $(seq 100); do running && break; sleep 0.1; done
fi
if running; then
  lpstat -p PDF >/dev/null 2>&1 ||
    $sudo lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
  # The printing tests fail instead of skipping when the printer is missing.
  export FOLIANTA_REQUIRE_CUPS=1
else
  echo "with-cups: no CUPS server; the printing tests will be skipped" >&2
fi
"$@"
