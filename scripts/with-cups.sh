#!/usr/bin/env bash
# with-cups.sh COMMAND...
# Runs COMMAND with a private CUPS server: cupsd with its own configuration,
# spool and log folders in a throwaway folder, reached only through its own
# Unix socket, with one PDF printer "PDF" (pdf-printer.ppd) as the default
# printer: CUPS arranges the pages of a job (copies, ranges) and the
# printer's backend (cups-pdf-backend.sh) keeps the PDF as job_<id>.pdf in a
# folder of its own. COMMAND sees
#   CUPS_SERVER            the server's socket (every CUPS client, Qt's
#                          printing included, talks to this server only);
#   FOLIANTA_CUPS_OUT      the folder the PDF printer writes into;
#   FOLIANTA_CUPS_PPD      the printer's PPD, for tests that add printers;
#   FOLIANTA_REQUIRE_CUPS  set, so the printing tests fail instead of
#                          skipping when the printer is missing.
# The server is stopped and its folder removed when COMMAND ends, whether it
# succeeds or not, and on TERM or INT. The system's own CUPS server is
# neither used nor changed. When the server cannot start, COMMAND runs
# without printers (the printing tests skip), except under CI, where that
# is a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$here/private-server.sh"
ppd="$here/pdf-printer.ppd"

give_up() {
  echo "with-cups: $1" >&2
  if [ -n "${CI:-}" ]; then exit 1; fi
  echo "with-cups: the printing tests will be skipped" >&2
}

folder=""
server=""
stop() {
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
  fi
  if [ -n "$folder" ]; then rm -rf "$folder"; fi
}
on_exit stop

start() {
  local missing=""
  for tool in /usr/sbin/cupsd lpadmin lpstat; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
  done
  [ -x /usr/lib/cups/filter/pdftopdf ] || missing="$missing pdftopdf"
  if [ -n "$missing" ]; then
    give_up "not installed:$missing (bash scripts/setup.sh)"
    return 1
  fi

  folder=$(private_folder cups)
  # Filters run as the user lp when the server runs as root: they must reach
  # the spool folder inside.
  chmod 0711 "$folder"
  mkdir -p "$folder"/{etc,spool/tmp,cache,state,log,out,bin/backend}
  # The programs of CUPS itself, except the backends: only the PDF writer.
  for part in cgi-bin daemon driver filter monitor notifier; do
    if [ -d "/usr/lib/cups/$part" ]; then ln -s "/usr/lib/cups/$part" "$folder/bin/$part"; fi
  done
  # Mode 0700: a backend that only its owner may run runs as the server's
  # user, so it can write into the output folder.
  install -m 0700 "$here/cups-pdf-backend.sh" "$folder/bin/backend/pdfout"

  cat >"$folder/etc/cups-files.conf" <<EOF
ServerRoot $folder/etc
RequestRoot $folder/spool
TempDir $folder/spool/tmp
CacheDir $folder/cache
StateDir $folder/state
ServerBin $folder/bin
AccessLog $folder/log/access_log
ErrorLog $folder/log/error_log
PageLog $folder/log/page_log
FileDevice No
SystemGroup $(id -gn)
EOF
  cat >"$folder/etc/cupsd.conf" <<EOF
LogLevel warn
Listen $folder/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
PreserveJobHistory Yes
PreserveJobFiles No
MaxJobs 0
DefaultPolicy open
<Policy open>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

  export CUPS_SERVER="$folder/cups.sock"
  /usr/sbin/cupsd -f -c "$folder/etc/cupsd.conf" -s "$folder/etc/cups-files.conf" &
  server=$!
  for _ in $(seq 100); do
    if lpstat -r 2>/dev/null | grep -q "scheduler is running"; then break; fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if ! lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
    cat "$folder/log/error_log" >&2 2>/dev/null || true
    give_up "the private CUPS server did not start"
    return 1
  fi
  if ! lpadmin -p PDF -E -v "pdfout:$folder/out" -P "$ppd" 2>"$folder/log/lpadmin" ||
    ! lpadmin -d PDF 2>>"$folder/log/lpadmin"; then
    cat "$folder/log/lpadmin" >&2
    give_up "the PDF printer could not be added to the private CUPS server"
    return 1
  fi
  export FOLIANTA_CUPS_OUT="$folder/out" FOLIANTA_CUPS_PPD="$ppd" FOLIANTA_REQUIRE_CUPS=1
  echo "with-cups: private CUPS server on $CUPS_SERVER" >&2
}

if ! start; then
  stop
  # Never the system's server: no printers at all.
  export CUPS_SERVER=/nonexistent/cups.sock
  unset FOLIANTA_REQUIRE_CUPS FOLIANTA_CUPS_OUT FOLIANTA_CUPS_PPD
fi

run_command "$@"
