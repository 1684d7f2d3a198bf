#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velvena on its local database.
# The home folder (database DB.mdb, Settings/, errors.txt) is $VELVENA_HOME, by default build/home
# of this source tree; the first start creates it with an empty database. Never the installed
# program's ~/.local/share/velvena: a build from source must not open, nor upgrade, the salon's
# own database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh velvena
export VELVENA_HOME="${VELVENA_HOME:-$(pwd)/build/home}"
exec build/app/velvena "$@"
