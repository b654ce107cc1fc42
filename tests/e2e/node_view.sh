#!/usr/bin/env bash
# On a 250-node host read with --scan: F1 and ? open the Keys window (Alt+H
# still gives Help's text), / finds node 200 by a city only it has, the
# "needs the sysop" filter shows exactly the three paging nodes and the
# count, and the sort by age puts the oldest record first.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat
nodes=250

"$USERNET_SIM" create "$file" --nodes $nodes >/dev/null
recent=$(date -d '-2 minutes' +%T)
oldest=$(date -d '-25 minutes' +%T)
for ((k = 1; k <= nodes; k++)); do
  status=D city=OSLO time=$recent
  case $k in 17 | 90 | 233) status=P ;; 5) status=0 ;; 200) city=TROMSDAL ;; 120) time=$oldest ;; esac
  "$USERNET_SIM" set "$file" --node $k --status $status --name "CALLER $k" --city $city --time "$time"
done
write_settings "$file" --interval 250 --priority 0
cat > "$E2E_DIR/korvane2-scan" <<WRAP
#!/bin/sh
exec "$KORVANE2" --scan
WRAP
chmod +x "$E2E_DIR/korvane2-scan"
KORVANE2=$E2E_DIR/korvane2-scan

list_lines() { screen | grep -c '^│Node ' || true; }
first_line() { local row; row=$(row_of "Options"); screen | sed -n "$((row + 2))p"; }

start 80 25
wait_for "Node 1: In DOOR, CALLER 1, OSLO"

# key | what the Keys window shows first
for key in F1 '?'; do
  keys "$key"
  wait_for "Korvane/2 keys"
  on_screen "search: Down and Up go to the next and the previous match," || fail "$key: no search line"
  keys End
  wait_for "The rest: man korvane2"
  on_screen "--scan   read every node on each tick" || fail "$key: no --scan line"
  keys Escape
  wait_gone "Korvane/2 keys"
done
keys M-h
wait_for "Online help is not currently available."
keys Enter
wait_gone "Online help is not currently available."

# / finds node 200 by its city; Enter keeps it: X then asks about node 200.
keys Home /
wait_for "Find:"
keys -l tromsdal
wait_for "find: 1 match"
keys Enter
wait_gone "Find:"
keys x
wait_for "Drop node 200 (CALLER 200) to DOS now?"
keys Escape
wait_gone "Drop node 200"

# filter key | note | lines shown | text on each
rows=(
  "p|filter: needs the sysop 3/250|3|Paging SysOp"
  "d|filter: down 1/250|1|Node Offline"
)
for row in "${rows[@]}"; do
  IFS='|' read -r key note count text <<<"$row"
  keys "$key"
  wait_for "$note"
  [ "$(list_lines)" = "$count" ] || fail "$key: $(list_lines) lines shown, not $count"
  [ "$(screen | grep '^│Node ' | grep -c "$text")" = "$count" ] || fail "$key: $(screen)"
  keys "$key"  # the same key shows every node again
  wait_gone "$note"
  [ "$(list_lines)" = 17 ] || fail "$key again: $(list_lines) lines shown"
done
keys '\'
wait_for "Filter:"
keys -l '!oslo'
wait_for 'filter: "!oslo" 1/250'
keys Enter Escape
wait_gone "filter:"

# S twice: the oldest update first.
keys s
wait_for "sort: needs the sysop first"
keys Home
wait_for "Node 17: Paging SysOp"
first_line | grep -q "Node 17: Paging SysOp" || fail "needs the sysop first: $(first_line)"
keys s
wait_for "sort: oldest update first"
keys Home
first_line | grep -q "Node 120: In DOOR" || fail "oldest first: $(first_line)"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "node view: ok"
