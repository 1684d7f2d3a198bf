#!/usr/bin/env bash
# Starts a throwaway MariaDB server on 127.0.0.1, runs the command given with the test server's
# variables exported (VELVENA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB), and stops the
# server whatever the command did. Exits with the command's status.
#   scripts/with-mariadb.sh ctest --test-dir build -R tst_schema_mariadb
# The user may make databases of its own whose names begin with the test database's name
# (one per test program, so that the programs run side by side).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }

datadir=$(mktemp -d /tmp/velvena-mariadb.XXXXXX)
server_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$datadir"
}
trap stop_server EXIT

me=$(id -un)
mariadb-install-db --no-defaults --user="$me" --datadir="$datadir/data" \
  --auth-root-authentication-method=socket --skip-test-db >"$datadir/install.log" 2>&1 \
  || { cat "$datadir/install.log" >&2; exit 1; }
mkdir -p "$datadir/tmp"

# A port below the range the system hands out to outgoing connections; another is tried when the
# one picked turns out to be taken.
port=""
for _ in $(seq 1 10); do
  candidate=$(( 20000 + RANDOM % 12000 ))
  (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && continue
  mariadbd --no-defaults --user="$me" --datadir="$datadir/data" --socket="$datadir/sock" \
    --pid-file="$datadir/pid" --tmpdir="$datadir/tmp" --port="$candidate" --bind-address=127.0.0.1 --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=2 --max-connections=500 \
    >"$datadir/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults --socket="$datadir/sock" -u"$me" ping >/dev/null 2>&1 && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if mariadb-admin --no-defaults --socket="$datadir/sock" -u"$me" ping >/dev/null 2>&1; then
    port=$candidate
    break
  fi
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  grep -q "Address already in use" "$datadir/server.log" || break
done
[ -n "$port" ] || { echo "MariaDB не запустилась" >&2; cat "$datadir/server.log" >&2; exit 1; }

password="vlv-$(date +%s)-$RANDOM"
mariadb --no-defaults --socket="$datadir/sock" -u"$me" <<SQL
CREATE DATABASE velvena_test CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'velvena'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`velvena\\_test%\`.* TO 'velvena'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL

export VELVENA_TEST_MYSQL_HOST=127.0.0.1
export VELVENA_TEST_MYSQL_PORT="$port"
export VELVENA_TEST_MYSQL_USER=velvena
export VELVENA_TEST_MYSQL_PASSWORD="$password"
export VELVENA_TEST_MYSQL_DB=velvena_test
export VELVENA_REQUIRE_MYSQL=1

status=0
"$@" || status=$?
exit $status
