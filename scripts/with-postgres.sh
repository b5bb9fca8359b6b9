#!/usr/bin/env bash
# with-postgres.sh COMMAND...
# Runs COMMAND with a private PostgreSQL server: a throwaway cluster
# (initdb + pg_ctl) listening on 127.0.0.1 only, on a free port, with its
# Unix socket inside its own folder. As root the server runs as the system
# user folianta-pg (made when missing). Password authentication (scram) is
# required on 127.0.0.1, so a wrong password is refused. COMMAND sees
#   FOLIANTA_TEST_PG        the connection string of an empty database
#                           owned by the test role folianta_test;
#   FOLIANTA_TEST_PG_ADMIN  the same for the superuser, database postgres,
#                           with which tests make databases of their own;
#   FOLIANTA_TEST_PG_CONTROL a script that stops ("stop") and starts again
#                           ("start") the server, for tests of a server
#                           that goes away under a running program.
# The server is stopped and its folder removed when COMMAND ends, whether it
# succeeds or not. Debian's own cluster is neither used nor started.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$here/private-server.sh"

bin=""
for candidate in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
  if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then bin=$candidate; break; fi
done
if [ -z "$bin" ]; then
  echo "with-postgres: no PostgreSQL server installed (bash scripts/setup.sh); the server tests will be skipped" >&2
  exec "$@"
fi

folder=$(private_folder pg)
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root.
  getent passwd folianta-pg >/dev/null ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin folianta-pg
  chown folianta-pg: "$folder"
  as_server=(runuser -u folianta-pg --)
fi

# shellcheck disable=SC2317 # run through on_exit
stop() {
  if [ -f "$folder/data/postmaster.pid" ]; then
    "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
}
on_exit stop

secret() { head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9'; }
admin_password=$(secret)
test_password=$(secret)

# Only the server's user can read this folder; the password file goes with it.
printf '%s\n' "$admin_password" >"$folder/pw"
chmod 0600 "$folder/pw"
[ ${#as_server[@]} -eq 0 ] || chown folianta-pg: "$folder/pw"
mkdir -p "$folder/socket"
[ ${#as_server[@]} -eq 0 ] || chown folianta-pg: "$folder/socket"

# ICU makes lower() and ILIKE fold letters of every script, not ASCII only.
"${as_server[@]}" "$bin/initdb" --no-sync -D "$folder/data" -U folianta_admin --pwfile="$folder/pw" \
  --encoding=UTF8 --locale=C.UTF-8 --locale-provider=icu --icu-locale=und \
  --auth-host=scram-sha-256 --auth-local=scram-sha-256 >"$folder/initdb.log" 2>&1 ||
  { cat "$folder/initdb.log" >&2; exit 1; }
rm -f "$folder/pw"

started=""
for _ in 1 2 3; do
  port=$(free_port)
  [ "$port" != 5432 ] || continue
  options="-c listen_addresses=127.0.0.1 -p $port -k $folder/socket -c fsync=off -c full_page_writes=off"
  if "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 -o "$options" \
    start >/dev/null; then
    started=yes
    break
  fi
done
if [ -z "$started" ]; then
  echo "with-postgres: the server did not start:" >&2
  cat "$folder/server.log" >&2 || true
  exit 1
fi

export PGHOST=127.0.0.1 PGPORT=$port PGUSER=folianta_admin PGDATABASE=postgres PGPASSWORD=$admin_password
psql -q -v ON_ERROR_STOP=1 -v pw="$test_password" >/dev/null <<'SQL'
CREATE ROLE folianta_test LOGIN PASSWORD :'pw';
CREATE DATABASE folianta_test OWNER folianta_test;
SQL
unset PGHOST PGPORT PGUSER PGDATABASE PGPASSWORD

# The same server stopped and started again, on the same port and folder.
pg_ctl=$(printf '%q ' "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data")
cat >"$folder/control" <<EOF
#!/usr/bin/env bash
# control stop|start: stops this run's private server, or starts it again.
set -euo pipefail
case "\${1:-}" in
  stop) exec $pg_ctl -m fast -w -t 30 stop >/dev/null ;;
  start) exec $pg_ctl -l $(printf '%q' "$folder/server.log") -w -t 30 -o $(printf '%q' "$options") start >/dev/null ;;
  *) echo "usage: control stop|start" >&2; exit 2 ;;
esac
EOF
chmod 0755 "$folder/control"

base="Provider=PostgreSQL;Data Source=127.0.0.1;Port=$port;SSL Mode=disable"
export FOLIANTA_TEST_PG="$base;Initial Catalog=folianta_test;User ID=folianta_test;Password=$test_password"
export FOLIANTA_TEST_PG_ADMIN="$base;Initial Catalog=postgres;User ID=folianta_admin;Password=$admin_password"
export FOLIANTA_TEST_PG_CONTROL="$folder/control"
echo "with-postgres: private server on 127.0.0.1:$port" >&2
run_command "$@"
