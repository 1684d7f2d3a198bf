#!/usr/bin/env bash
# Fails when an #include in src/ points up the layers or sideways between the window folders.
# The layers, top to bottom (a folder may include its own files and any folder below it):
#   shell                           the composition: start-up, every window created and registered,
#                                   the application core's own windows
#   appointments  clients  money    the windows of each part; never one another
#   widgets                         building blocks shared by the windows
#   queries                         every routine that reads or writes rows, and their row types
#   core                            database, schema, settings, messages, users, helpers
# An include without a folder means the including file's own folder, else core (the include path).
# Usage: scripts/check-layers.sh [src folder]   (default: the repository's src/)
set -euo pipefail
src=${1:-"$(cd "$(dirname "$0")/.." && pwd)/src"}
cd "$src"

{
  # The files there are, then every quoted include as file:line:text.
  find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./#FILE #'
  grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . | sed 's#^\./#INC #'
} | awk '
BEGIN {
  rank["core"] = 1; rank["queries"] = 2; rank["widgets"] = 3
  rank["appointments"] = 4; rank["clients"] = 4; rank["money"] = 4; rank["shell"] = 5
}
$1 == "FILE" { exists[$2] = 1; next }
$1 == "INC" {
  line = substr($0, 5)
  split(line, parts, ":")
  file = parts[1]; lineno = parts[2]
  from = file; sub(/\/.*/, "", from)
  if (!(from in rank)) next
  inc = line; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
  dir = file; sub(/\/[^\/]*$/, "", dir)
  if (index(inc, "/") > 0) { to = inc; sub(/\/.*/, "", to) }
  else if ((dir "/" inc) in exists) to = from
  else if (("core/" inc) in exists) to = "core"
  else next
  if (!(to in rank) || to == from) next
  if (rank[to] >= rank[from]) {
    printf "src/%s:%s: #include \"%s\": %s may not include %s\n", file, lineno, inc, from, to > "/dev/stderr"
    bad = 1
  }
}
END {
  if (bad) { print "Слои нарушены: см. строки выше (порядок слоёв: scripts/check-layers.sh)" > "/dev/stderr"; exit 1 }
  print "layers: every include points down"
}'
