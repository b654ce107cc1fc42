#!/usr/bin/env bash
# A node that pages the sysop shows in its colour, and the bell reaches the
# pane once as it starts paging.
source "$(dirname "$0")/lib.sh"

"$USERNET_SIM" create "$E2E_DIR/usernet.dat" --nodes 4 >/dev/null
write_settings "$E2E_DIR/usernet.dat" --interval 100 --priority 0 --x 0 --y 0 --cx 1056 --cy 640
: >"$E2E_DIR/bells"
start 132 40
# Every bell the pane gets is counted.
pane_tmux set-option -g monitor-bell on \; set-option -g bell-action any \; \
  set-hook -g alert-bell "run-shell 'echo bell >> $E2E_DIR/bells'"
wait_for "Node 4: NoCaller"
[ "$(pane_format '#{window_bell_flag}')" = 0 ] ||
  fail "a bell before any node paged"

"$USERNET_SIM" set "$E2E_DIR/usernet.dat" --node 2 --status P --name "EVA NOVAK" >/dev/null
wait_for "Node 2: Paging SysOp, EVA NOVAK"
coloured=$(pane_tmux capture-pane -e -p -t "$PANE_SESSION")
# Bold white on red (231 on 160), the look of a node that needs the sysop.
grep -qF $'\e[1m\e[38;5;231m\e[48;5;160mNode 2: Paging SysOp' <<<"$coloured" ||
  fail "node 2 not in the paging colours: $(grep -F 'Node 2' <<<"$coloured" | cat -v)"
grep -qF $'\e[1m\e[38;5;231m\e[48;5;160mNode 1:' <<<"$coloured" &&
  fail "node 1 in the paging colours"

for _ in $(seq 100); do
  [ "$(pane_format '#{window_bell_flag}')" = 1 ] && break
  sleep 0.05
done
[ "$(pane_format '#{window_bell_flag}')" = 1 ] ||
  fail "no bell reached the pane"
# Ten more passes while it pages: still the one bell.
sleep 4
bells=$(wc -l <"$E2E_DIR/bells")
[ "$bells" = 1 ] || fail "$bells bells for one page"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "page_alert: ok"
