#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway MariaDB on 127.0.0.1, runs every test
# on SQLite and on MariaDB, and stops the server. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh test
scripts/build.sh velvena_tests

exec scripts/with-mariadb.sh ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)"
