#!/usr/bin/env bash
# Pictures of the main window (planner on the busiest day), the visit record window, the client
# base, the finances window, the schedule window, the statistics window's pages and the About
# window of a generated salon, at 1366x768 and at 1920x1080, under a virtual X server.
#   scripts/screenshots.sh [OUT_DIR] [SCALE]     (default: build/screenshots, scale 0.1)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/screenshots}"
scale="${2:-0.1}"
command -v xvfb-run >/dev/null || { sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo);
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null; }
scripts/build.sh velvena-gendata velvena-screens >/dev/null
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
build/tools/velvena-gendata --home "$home" --scale "$scale" >/dev/null 2>&1
for size in 1366x768 1920x1080; do
  rm -f "$home/Settings/windows.ini" # each size starts as a first run would
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${size}x24" \
    build/tools/velvena-screens --home "$home" --out "$out" --prefix "$size-"
done
echo "Снимки: $out"
