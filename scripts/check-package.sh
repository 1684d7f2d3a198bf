#!/usr/bin/env bash
# Makes the Debian package from the build the tests ran (build/), unpacks it into a temporary root
# and runs the install test against the unpacked program: its files where a Debian desktop
# program keeps them, the guide that F1 opens found by the program's own lookup, and the program
# started offscreen on a new home folder up to its main window. Prints the package's size and
# dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d /tmp/velvena-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd build && cpack -G DEB -B "$work/dist" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/dist/velvena_*_amd64.deb)
echo "Пакет $(basename "$deb"): $(( $(stat -c %s "$deb") / 1024 )) КБ"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -x "$deb" "$work/root"
VELVENA_INSTALLED_ROOT="$work/root/usr" build/tests/shell/tst_cmakeinstall
