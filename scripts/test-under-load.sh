#!/usr/bin/env bash
# Runs every test of an existing build (scripts/build.sh velvena_tests) the way a loaded machine
# would: a busy loop on every core beside the tests, and twice the cores' worth of test programs
# side by side, on SQLite and on a throwaway MariaDB. A test whose result depends on the moment
# (a timer, the optimiser's statistics, the machine's speed) shows up here. Repeat it a few times:
#   scripts/test-under-load.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-1}
cores=$(nproc)
busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
for _ in $(seq 1 "$cores"); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done
status=0
for run in $(seq 1 "$runs"); do
  echo "Прогон $run из $runs под нагрузкой: $cores занятых ядер, $((2 * cores)) тестов одновременно"
  scripts/with-mariadb.sh ctest --test-dir "$root/build" --output-on-failure --parallel $((2 * cores)) || status=$?
done
exit $status
