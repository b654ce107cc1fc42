#!/usr/bin/env bash
# Finding a node on a host bigger than the screen: the mouse wheel scrolls
# the list; while a node pages, the terminal's title (tmux's pane title)
# counts it; N selects it, typing a number goes to that node, and Enter edits
# the node selected.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat
nodes=40

"$USERNET_SIM" create "$file" --nodes $nodes >/dev/null
"$USERNET_SIM" set "$file" --node 7 --status D --name "SEVEN"
write_settings "$file" --interval 100 --priority 0
start 80 25
wait_for "Node 1: NoCaller"
[ "$(pane_format '#{pane_title}')" = "Korvane/2 v1.12" ] ||
  fail "title before any node pages: $(pane_format '#{pane_title}')"

# The mouse wheel, as the terminal reports it (SGR: 65 a notch down, 64 up),
# over the list: three lines a notch.
for _ in 1 2 3 4; do keys -l $'\e[<65;10;8M'; done
wait_for "Node 13: NoCaller"
top=$(( $(row_of "Options") + 1 ))   # the list's first row, under the menu bar
[ "$(row_of "Node 13: ")" = "$top" ] || fail "four notches down do not start the list at node 13"
on_screen "Node 1: " && fail "node 1 still shown after scrolling"
keys -l $'\e[<64;10;8M'
wait_for "Node 10: NoCaller"
[ "$(row_of "Node 10: ")" = "$top" ] || fail "a notch up does not start the list at node 10"

"$USERNET_SIM" set "$file" --node 33 --status P --name "PAGER" >/dev/null
wait_pane_title "(1) Korvane/2 v1.12" "the title does not count the paging node"
on_screen "Node 33:" && fail "node 33 is on the screen before N"
on_screen "(1) Korvane/2" && fail "the frame's title changed"

keys n
wait_for "Node 33: Paging SysOp, PAGER"
keys Enter
wait_for "Korvane/2 Node Edit"
on_screen "PAGER" || fail "Node Edit is not node 33's"
keys Escape
wait_gone "Korvane/2 Node Edit"

keys 7 Enter        # Go to Node 7
wait_gone "Go to Node"
wait_for "Node 7: In DOOR, SEVEN"
keys Enter
wait_for "Korvane/2 Node Edit"
on_screen "SEVEN" || fail "Node Edit is not node 7's"
keys Escape
wait_gone "Korvane/2 Node Edit"

"$USERNET_SIM" set "$file" --node 33 --status " " >/dev/null
wait_pane_title "Korvane/2 v1.12" "the count stays after the page"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "find node: ok"
