#!/usr/bin/env bash
# Maximised, the frame follows the terminal's size, and the list with it: more
# lines show on a taller terminal, fewer on a shorter one.
source "$(dirname "$0")/lib.sh"

"$USERNET_SIM" create "$E2E_DIR/usernet.dat" --nodes 60 >/dev/null
write_settings "$E2E_DIR/usernet.dat" --interval 100 --priority 0
start 80 25
wait_for "Node 5:"
row=$(row_of "▼▲")
col=$(col_of "▼▲")
click $((col + 1)) "$row"   # the maximise button
lines() { local s; s=$(screen); grep -c "│Node " <<<"$s" || true; }
# until_lines MIN MAX: waits up to 10 s for the list to show MIN to MAX lines
# and prints the count seen last. A loaded machine can take seconds over a
# resize, and a capture between the clear that follows a resize and the
# repaint sees no lines at all, so a count is taken only once it is in range.
until_lines() {
  local i n
  for ((i = 0; i < 200; i++)); do
    n=$(lines)
    [ "$n" -ge "$1" ] && [ "$n" -le "$2" ] && break
    sleep 0.05
  done
  echo "$n"
}
small=$(until_lines 17 25)
[ "$small" -ge 17 ] && [ "$small" -le 25 ] || fail "maximised list shows $small lines"

pane_resize 132 40
large=$(until_lines 30 40)
[ "$large" -ge 30 ] && [ "$large" -le 40 ] || fail "after growing to 132x40 the list shows $large lines"
on_screen "Node 30:" || fail "node 30 not shown at 132x40"

pane_resize 60 15
shrunk=$(until_lines 5 11)
[ "$shrunk" -ge 5 ] && [ "$shrunk" -le 11 ] || fail "after shrinking to 60x15 the list shows $shrunk lines"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "resize: ok ($small, $large, $shrunk lines)"
