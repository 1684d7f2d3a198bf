#!/usr/bin/env bash
# Builds the Debian package: dist/velvena_<version>_amd64.deb (the program stripped) and
# dist/velvena-dbgsym_<version>_amd64.ddeb (its debug information). The build is a build of its own
# in build-package/, without the tests, so that it never mixes with the developers' build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# dpkg-shlibdeps computes the package's dependencies; `file` tells CPack which files are programs.
missing=()
for p in dpkg-dev file binutils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
source scripts/cmake-options.sh
# RelWithDebInfo: optimised, with the debug information that goes into the -dbgsym package.
# The package holds only what the install rules name; building "all" for it is not needed.
cmake -S . -B build-package "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build-package --parallel "$(nproc)" --target velvena velvena-xls-reader velvena-shipped
rm -rf dist
(cd build-package && cpack -G DEB -B "$(pwd)/../dist" >/dev/null)
rm -rf dist/_CPack_Packages
ls -1 dist/*.deb dist/*.ddeb
