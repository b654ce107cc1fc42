#!/usr/bin/env bash
# A frame saved maximised on an 80x25 terminal comes back filling a 132x40 one.
source "$(dirname "$0")/lib.sh"

"$USERNET_SIM" create "$E2E_DIR/usernet.dat" --nodes 8 >/dev/null
# 80x25 at 6 x 16 pixels a cell.
write_settings "$E2E_DIR/usernet.dat" --interval 100 --priority 0 --x 0 --y 0 --cx 480 --cy 400 \
  --maximized
start 132 40
wait_for "Node 8:"
shown=$(screen)
top=$(sed -n 1p <<<"$shown")
bottom=$(sed -n 40p <<<"$shown")
[[ $top == "┌"*"┐" ]] || fail "the top row is not the frame's whole top border: $top"
[ "$(LC_ALL=C.UTF-8 bash -c 'echo ${#1}' _ "$top")" = 132 ] || fail "top border not 132 wide"
[[ $bottom == "└"*"┘" ]] || fail "the last row is not the frame's bottom border: $bottom"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "maximised_frame: ok"
