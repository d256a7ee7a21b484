#!/usr/bin/env bash
# Starts a throwaway PostgreSQL and a throwaway MariaDB server for the database tests, runs a program with
# their addresses in its environment, and stops both servers on every exit:
#
#   db-servers.sh PROGRAM [ARGS...]
#
# Each server runs as an unprivileged user (the servers refuse root; as root the script drops to "nobody"),
# in a temporary folder, listening on 127.0.0.1 on a free port. The program sees, for KIND in PG and MARIADB:
#   BRIVO_DB_<KIND>_DRIVER    the ODBC driver name (registered in the test odbcinst.ini, ODBCSYSINI)
#   BRIVO_DB_<KIND>_HOST      127.0.0.1:<port>
#   BRIVO_DB_<KIND>_USER      a user with the right to create databases
#   BRIVO_DB_<KIND>_PASSWORD  its password, which holds ";", "=" and braces on purpose
# and, for PostgreSQL, BRIVO_DB_PG_STOP and BRIVO_DB_PG_START: commands that stop the server and start it again
# on the same port (a test of a connection lost under an open session).
# A server that does not start fails the run: the tests never pass without their servers.
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }

pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
[[ -x "$pg_bin/postgres" ]] || { echo "db-servers: PostgreSQL is not installed" >&2; exit 1; }
command -v mariadbd >/dev/null || [[ -x /usr/sbin/mariadbd ]] || { echo "db-servers: MariaDB is not installed" >&2; exit 1; }
mariadbd="$(command -v mariadbd || echo /usr/sbin/mariadbd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/brivo-db.XXXXXX")"
pg_pid="" my_pid=""

# The servers' user: ourselves, or "nobody" when we are root.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  chown nobody:nogroup "$work"
fi
chmod 700 "$work"

watchdog=""
# Stops a PostgreSQL started by BRIVO_DB_PG_START (its process id is the first line of postmaster.pid).
pg_restarted() {
  local pid
  pid="$(head -1 "$work/pg/postmaster.pid" 2>/dev/null || true)"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}
stop_servers() {
  local rc=$?
  trap - EXIT INT TERM
  [[ -z "$watchdog" ]] || kill -KILL "$watchdog" 2>/dev/null || true
  for pid in $pg_pid $my_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in $pg_pid $my_pid; do
    # Both shut down cleanly on TERM; a server that hangs is ended after 30 s.
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  # A PostgreSQL that a test started again is no child of this script: its data folder names it.
  pg_restarted
  rm -rf "$work"
  exit "$rc"
}
trap stop_servers EXIT
trap 'exit 130' INT TERM

free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# Waits until the command succeeds, the server process is gone (fails) or 60 s have passed (fails).
wait_ready() {
  local pid="$1" what="$2"
  shift 2
  for _ in $(seq 600); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || { echo "db-servers: $what ended while starting" >&2; return 1; }
    sleep 0.1
  done
  echo "db-servers: $what did not become ready" >&2
  return 1
}

user=brivo
password='pw;DATABASE=x}{y=1'

# ---- PostgreSQL ----
printf '%s\n' "$password" >"$work/pgpass"
chmod 600 "$work/pgpass"
[[ ${#as_user[@]} -eq 0 ]] || chown nobody:nogroup "$work/pgpass"
"${as_user[@]}" "$pg_bin/initdb" -D "$work/pg" -U "$user" --pwfile="$work/pgpass" -A scram-sha-256 -E UTF8 \
  --locale=C.UTF-8 --no-sync >"$work/pg-initdb.log" 2>&1 || { cat "$work/pg-initdb.log" >&2; exit 1; }
pg_port=""
pg_options() {
  echo "-k $work -p $pg_port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off" \
    "-c full_page_writes=off -c max_connections=40"
}
for _ in 1 2 3; do
  pg_port="$(free_port)"
  # shellcheck disable=SC2046  # the options are words without blanks
  "${as_user[@]}" "$pg_bin/postgres" -D "$work/pg" $(pg_options) >"$work/pg.log" 2>&1 &
  pg_pid=$!
  if wait_ready "$pg_pid" PostgreSQL "$pg_bin/pg_isready" -q -h 127.0.0.1 -p "$pg_port"; then break; fi
  wait "$pg_pid" 2>/dev/null || true
  pg_pid=""
done
[[ -n "$pg_pid" ]] || { cat "$work/pg.log" >&2; exit 1; }
# Stop and start again, for the tests: the same folder, port and options, as the same user.
printf '#!/bin/sh\nexec %s %q -D %q -m fast -w stop >/dev/null\n' "${as_user[*]}" "$pg_bin/pg_ctl" "$work/pg" >"$work/pg-stop"
printf '#!/bin/sh\nexec %s %q -D %q -w -l %q -o %q start >/dev/null\n' "${as_user[*]}" "$pg_bin/pg_ctl" "$work/pg" \
  "$work/pg-again.log" "$(pg_options)" >"$work/pg-start"
chmod 755 "$work/pg-stop" "$work/pg-start"

# ---- MariaDB ----
mkdir -p "$work/my"
[[ ${#as_user[@]} -eq 0 ]] || chown nobody:nogroup "$work/my"
"${as_user[@]}" mariadb-install-db --no-defaults --datadir="$work/my" --auth-root-authentication-method=normal \
  --skip-test-db >"$work/my-install.log" 2>&1 || { cat "$work/my-install.log" >&2; exit 1; }
my_port=""
for _ in 1 2 3; do
  my_port="$(free_port)"
  # The blob tests store 100 MB in one row: the server accepts packets of up to 1 GiB.
  "${as_user[@]}" "$mariadbd" --no-defaults --datadir="$work/my" --socket="$work/my.sock" --port="$my_port" \
    --bind-address=127.0.0.1 --pid-file="$work/my.pid" --skip-name-resolve --skip-log-bin \
    --max-allowed-packet=1G --max-connections=40 --open-files-limit=4096 --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=0 \
    --log-error="$work/my.log" &
  my_pid=$!
  if wait_ready "$my_pid" MariaDB mariadb-admin --no-defaults --socket="$work/my.sock" -uroot ping; then break; fi
  wait "$my_pid" 2>/dev/null || true
  my_pid=""
done
[[ -n "$my_pid" ]] || { cat "$work/my.log" >&2; exit 1; }
mariadb --no-defaults --socket="$work/my.sock" -uroot <<SQL
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1';
SQL

# Should this script itself be killed outright (a test runner's time-out), the servers go with it.
script_pid=$$
( set +e
  trap '' TERM INT
  while kill -0 "$script_pid" 2>/dev/null; do sleep 1; done
  kill -TERM $pg_pid $my_pid "$(head -1 "$work/pg/postmaster.pid" 2>/dev/null)" 2>/dev/null
  for _ in $(seq 100); do kill -0 $pg_pid 2>/dev/null || kill -0 $my_pid 2>/dev/null || break; sleep 0.1; done
  kill -KILL $pg_pid $my_pid 2>/dev/null
  rm -rf "$work" ) </dev/null >/dev/null 2>&1 &
watchdog=$!

export BRIVO_DB_PG_DRIVER="PostgreSQL Unicode" BRIVO_DB_PG_HOST="127.0.0.1:$pg_port" \
  BRIVO_DB_PG_USER="$user" BRIVO_DB_PG_PASSWORD="$password" BRIVO_DB_PG_STOP="$work/pg-stop" \
  BRIVO_DB_PG_START="$work/pg-start"
export BRIVO_DB_MARIADB_DRIVER="MariaDB Unicode" BRIVO_DB_MARIADB_HOST="127.0.0.1:$my_port" \
  BRIVO_DB_MARIADB_USER="$user" BRIVO_DB_MARIADB_PASSWORD="$password"
echo "db-servers: PostgreSQL on 127.0.0.1:$pg_port, MariaDB on 127.0.0.1:$my_port"
"$@"
