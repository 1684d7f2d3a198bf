#!/usr/bin/env bash
# Makes the Debian package from the build the tests ran (build/), unpacks it into a temporary root
# and runs the install test against the unpacked program: its files where a Debian desktop
# program keeps them, the guide that F1 opens found by the program's own lookup, and the program
# started offscreen on a new home folder up to its main window, and offered a newer build by an
# update server. The launcher must pass desktop-file-validate and the package lintian without
# errors. Prints the package's size and dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d /tmp/velvena-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd build && cpack -G DEB -B "$work/dist" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/dist/velvena_*_amd64.deb)
echo "Пакет $(basename "$deb"): $(( $(stat -c %s "$deb") / 1024 )) КБ"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/velvena.desktop"
# Errors fail the check, and so does a program built without Debian's hardening (notes that lintian
# gives as information: hardening-no-bindnow, hardening-no-fortify-functions, ...); warnings are
# shown.
lintian --fail-on error -I --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>/dev/null || { cat "$work/lintian.txt" >&2; exit 1; }
grep -v '^I:' "$work/lintian.txt" || true
if grep -q 'hardening-' "$work/lintian.txt"; then grep 'hardening-' "$work/lintian.txt" >&2; exit 1; fi
VELVENA_INSTALLED_ROOT="$work/root/usr" VELVENA_PACKAGE_VERSION="$(dpkg-deb -f "$deb" Version)" \
  build/tests/shell/tst_cmakeinstall
