#!/usr/bin/env bash
# A host of 250 nodes at the default interval, with --scan: every node's
# real line is there from the first tick, a node far down that pages rings
# the bell and shows in the terminal's title on the next tick, and N and
# Go to Node select it. Without --scan the first pass goes as before, one
# node a tick. On a host of 20000 the end of the list is there once gone to.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat
nodes=250

"$USERNET_SIM" create "$file" --nodes $nodes >/dev/null
"$USERNET_SIM" set "$file" --node 5 --status D --name "FIVE"
write_settings "$file" --interval 1000 --priority 0
cat > "$E2E_DIR/korvane2-scan" <<WRAP
#!/bin/sh
exec "$KORVANE2" --scan
WRAP
chmod +x "$E2E_DIR/korvane2-scan"
plain=$KORVANE2
KORVANE2=$E2E_DIR/korvane2-scan
: >"$E2E_DIR/bells"
start 80 25
pane_tmux set-option -g monitor-bell on \; set-option -g bell-action any \; \
  set-hook -g alert-bell "run-shell 'echo bell >> $E2E_DIR/bells'"
wait_for "Node 5: In DOOR, FIVE"
on_screen "Initializing ListBox" && fail "placeholders after the first tick with --scan"
# The last node's line, at the end of the list.
keys End
wait_for "Node 250: NoCaller (clear)"
keys Home
wait_for "Node 1: NoCaller (clear)"

"$USERNET_SIM" set "$file" --node 200 --status P --name "PAGER" >/dev/null
wait_pane_title "(1) Korvane/2 v1.12" "the title does not count node 200"
for _ in $(seq 100); do [ -s "$E2E_DIR/bells" ] && break; sleep 0.05; done
[ -s "$E2E_DIR/bells" ] || fail "no bell for node 200"
keys n
wait_for "Node 200: Paging SysOp, PAGER"
keys Home 2 0 0 Enter
wait_gone "Go to Node"
wait_for "Node 200: Paging SysOp, PAGER"
keys Enter
wait_for "Korvane/2 Node Edit"
on_screen "PAGER" || fail "Node Edit is not node 200's"
keys Escape
wait_gone "Korvane/2 Node Edit"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"

# Without --scan: one node a tick, the placeholders after the first.
rm -f "$E2E_DIR/status"
pane_stop
PANE_SOCKET="$PANE_SOCKET-plain"
KORVANE2=$plain
start 80 25
wait_for "Node 1: NoCaller (clear)"
wait_for "Node 2: Initializing ListBox, please standby...."
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0 without --scan"

# With --scan on a host of 20000 nodes, at an interval of a minute so that
# no tick comes after the first: the lines past the first turn's come in on
# a timer of their own, the page far down among them (the title counts it),
# and the end of the list is there once gone to.
rm -f "$E2E_DIR/status"
pane_stop
PANE_SOCKET="$PANE_SOCKET-large"
KORVANE2=$E2E_DIR/korvane2-scan
large=$E2E_DIR/large.dat
"$USERNET_SIM" create "$large" --nodes 20000 >/dev/null
"$USERNET_SIM" set "$large" --node 19995 --status P --name "PAGER" >/dev/null
"$USERNET_SIM" set "$large" --node 19999 --status D --name "FAR" >/dev/null
write_settings "$large" --interval 60000 --priority 0
start 80 25
wait_for "Node 1: NoCaller (clear)"
wait_pane_title "(1) Korvane/2 v1.12" "node 19995's line did not come in"
keys End
wait_for "Node 19999: In DOOR, FAR"
on_screen "Node 19995: Paging SysOp, PAGER" || fail "node 19995 is not shown paging"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0 with 20000 nodes"
echo "scan: ok"
