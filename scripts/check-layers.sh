#!/usr/bin/env bash
# Fails when an #include in src/ points up the layers or sideways between folders of one layer,
# or when a folder of src/ is in no layer.
# The layers, top to bottom (a folder may include its own files and any folder below it; folders
# of one layer never include one another: what joins them is the composition in shell):
#   shell          the composition: start-up, every window created and registered, the settings,
#                  login, users, logs and about windows, the update windows
#   visit          the visit window: its lines, payments, client panel, time and reminder dialogs
#   mainwindow     the main window: its planner page, header, menus and search, the desktop,
#                  tasks, notifications and reminders
#   staff  services  clients  finances  stock  reports
#                  the windows of each part
#   planner        the planner grid: its model, view, items, texts and small dialogs, shared by the
#                  main window, the schedule and the visit window
#   widgets        building blocks shared by the windows
#   queries  maintenance
#                  every routine that reads or writes rows, and their row types; the update, backup
#                  and download features
#   core           settings, messages, users, helpers; core/database: the connection, dialects,
#                  datasets, schema and its upgrade, the query routines' own access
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
  rank["core"] = 1; rank["queries"] = 2; rank["maintenance"] = 2; rank["widgets"] = 3
  rank["planner"] = 4
  rank["staff"] = 5; rank["services"] = 5; rank["clients"] = 5; rank["finances"] = 5
  rank["stock"] = 5; rank["reports"] = 5
  rank["mainwindow"] = 6; rank["visit"] = 7; rank["shell"] = 8
}
$1 == "FILE" {
  exists[$2] = 1
  top = $2; sub(/\/.*/, "", top)
  # A folder the table does not place would escape the check: it must be given its layer.
  if (index($2, "/") > 0 && !(top in rank) && !(top in unplaced)) {
    unplaced[top] = 1
    printf "src/%s: the folder is in no layer (scripts/check-layers.sh)\n", top > "/dev/stderr"
    bad = 1
  }
  next
}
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
