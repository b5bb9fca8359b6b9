# shellcheck shell=bash
# private-server.sh: sourced (not run) by the with-*.sh scripts, which start
# a private server for the test run around a command: its throwaway folder,
# a free port, cleanup on exit and on signals, and the command run so that
# a signal reaches it.

# private_folder NAME: makes and prints a throwaway folder for the server.
private_folder() {
  mktemp -d "${TMPDIR:-/tmp}/folianta-$1.XXXXXX"
}

# free_port: a port on 127.0.0.1 where nothing listens now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# on_exit FUNCTION: runs FUNCTION when the script ends, INT and TERM
# included (each ends the script with the status of its signal).
on_exit() {
  # shellcheck disable=SC2064 # the function's name, fixed now
  trap "$1" EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# run_command COMMAND...: runs COMMAND and ends the script with its status.
# COMMAND runs in the background, so that a signal stops COMMAND and then
# the server at once, instead of waiting for COMMAND to end.
run_command() {
  "$@" &
  child=$!
  trap 'kill -TERM "$child" 2>/dev/null || true; exit 143' TERM
  trap 'kill -INT "$child" 2>/dev/null || true; exit 130' INT
  local status=0
  wait "$child" || status=$?
  exit "$status"
}
