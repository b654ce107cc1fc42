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
# until_lines TEST COUNT: waits up to 10 s for the list's line count to pass
# `[ lines TEST COUNT ]`; a loaded machine can take seconds over a resize.
until_lines() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ "$(lines)" "$1" "$2" ] && return 0
    sleep 0.05
  done
  return 0
}
until_lines -ge 17
small=$(lines)
[ "$small" -ge 17 ] || fail "maximised list shows $small lines"

pane_resize 132 40
until_lines -ge 30
large=$(lines)
[ "$large" -ge 30 ] || fail "after growing to 132x40 the list shows $large lines"
on_screen "Node 30:" || fail "node 30 not shown at 132x40"

pane_resize 60 15
until_lines -lt 12
shrunk=$(lines)
[ "$shrunk" -lt 12 ] && [ "$shrunk" -ge 5 ] || fail "after shrinking to 60x15 the list shows $shrunk lines"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "resize: ok ($small, $large, $shrunk lines)"
