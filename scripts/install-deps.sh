#!/usr/bin/env bash
# Installs the Debian 12 packages Velvena needs that are not there yet.
#   scripts/install-deps.sh        what building and running need
#   scripts/install-deps.sh test   that, plus the MariaDB server the tests start
set -euo pipefail

packages=(cmake g++ make ninja-build pkg-config
          qt6-base-dev libqt6opengl6-dev qt6-charts-dev libqt6sql6-sqlite libqt6sql6-mysql
          libzip-dev libfreexl-dev libsqlite3-dev libxkbcommon-dev qt6-translations-l10n
          adwaita-icon-theme libqt6svg6 libdw-dev ccache lld)
if [ "${1:-}" = "test" ]; then
  # The package check runs desktop-file-validate and lintian; the program is also tested on an X
  # server of its own (Xvfb), worked with xdotool.
  packages+=(mariadb-server poppler-utils dpkg-dev file binutils desktop-file-utils lintian xvfb xdotool)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Устанавливаются пакеты: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
