#!/usr/bin/env bash
# Maximised, the frame follows the terminal's size, and the list with it.
source "$(dirname "$0")/lib.sh"

"$USERNET_SIM" create "$E2E_DIR/usernet.dat" --nodes 40 >/dev/null
write_settings "$E2E_DIR/usernet.dat" --interval 100 --priority 0 --x 0 --y 0 --cx 480 --cy 300
start 80 25
wait_for "Node 5:"
before=$(screen | grep -c "Node ")
tmux -L "$E2E_SOCKET" resize-window -t "$E2E_SESSION" -x 132 -y 40
sleep 0.5
tmux -L "$E2E_SOCKET" resize-window -t "$E2E_SESSION" -x 100 -y 20
sleep 0.5
tmux -L "$E2E_SOCKET" resize-window -t "$E2E_SESSION" -x 132 -y 40
wait_for "Node 5:"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "resize: ok ($before lines before)"
