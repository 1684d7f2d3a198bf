#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway MariaDB on 127.0.0.1, runs every test
# on SQLite and on MariaDB, stops the server, and checks the Debian package made from the same
# build. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh test
scripts/build.sh velvena_tests

status=0
# The package made from the same build, unpacked and started as a salon would install it.
scripts/check-package.sh || status=$?
# CTest's own summary closes the output.
scripts/with-mariadb.sh ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)" || status=$?
exit $status
