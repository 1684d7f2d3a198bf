#!/usr/bin/env bash
# Puts Velvena into the desktop's application menu: ~/.local/share/applications/velvena.desktop
# starts the program built by scripts/run.sh on the same home folder, and its actions ("Новая
# запись", "График работы сотрудников", "Отправить SMS", "Настройки") reach the running program.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
[ -x build/app/velvena ] || scripts/build.sh velvena
# The home folder scripts/run.sh uses, never the installed program's.
home="${VELVENA_HOME:-$root/build/home}"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
# The desktop file's Exec quotes arguments with double quotes; a backslash, a double quote, a
# backtick and a dollar sign are escaped inside them, and "%" is doubled.
quote() {
  local s="$1"
  s="${s//\\/\\\\}"; s="${s//\"/\\\"}"; s="${s//\`/\\\`}"; s="${s//\$/\\\$}"; s="${s//%/%%}"
  printf '"%s"' "$s"
}
exec_line="env $(quote "VELVENA_HOME=$home") $(quote "$root/build/app/velvena")"
tmp="$(mktemp "$apps/.velvena.desktop.XXXXXX")"
# sed's replacement text takes "&" and "\" specially, and "|" is the delimiter here.
escaped="$(printf '%s' "$exec_line" | sed -e 's/[\\&|]/\\&/g')"
icon="$(printf '%s' "$root/resources/icons/velvena.svg" | sed -e 's/[\\&|]/\\&/g')"
sed -e "s|@EXEC@|$escaped|g" -e "s|@ICON@|$icon|g" app/velvena.desktop.in > "$tmp"
mv "$tmp" "$apps/velvena.desktop"
echo "$apps/velvena.desktop"
