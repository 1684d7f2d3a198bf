#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velvena on its local database.
# The home folder (database DB.mdb, Settings/, errors.txt) is $VELVENA_HOME, by default
# ~/.local/share/velvena; the first start creates it with an empty database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh velvena
export VELVENA_HOME="${VELVENA_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/velvena}"
exec build/app/velvena "$@"
