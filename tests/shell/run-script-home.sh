#!/usr/bin/env bash
# scripts/run.sh starts the program built from source on a home folder inside its own tree, or
# on the one VELVENA_HOME names; never on the installed program's ~/.local/share/velvena. Runs the
# script in a copy of the tree whose set-up, build and program are stand-ins that tell the home.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/scripts" "$tree/build/app" "$work/user"
cp "$src/scripts/run.sh" "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$tree/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' > "$tree/scripts/build.sh"
printf '#!/bin/sh\nprintf "%%s" "$VELVENA_HOME"\n' > "$tree/build/app/velvena"
chmod +x "$tree/scripts/"*.sh "$tree/build/app/velvena"

fail=0
got=$(env -u VELVENA_HOME -u XDG_DATA_HOME HOME="$work/user" "$tree/scripts/run.sh")
if [ "$got" != "$tree/build/home" ]; then
  echo "run.sh without VELVENA_HOME: home '$got', expected '$tree/build/home'"; fail=1
fi
got=$(env -u XDG_DATA_HOME HOME="$work/user" VELVENA_HOME="$work/salon" "$tree/scripts/run.sh")
if [ "$got" != "$work/salon" ]; then
  echo "run.sh with VELVENA_HOME: home '$got', expected '$work/salon'"; fail=1
fi
exit $fail
