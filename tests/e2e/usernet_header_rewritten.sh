#!/usr/bin/env bash
# The usernet file rewritten in place (the same file) with 16 nodes instead of
# 8: the records moved, and the list follows; an edit lands at node 5's new
# offset, and every other byte, node 4's among them, stays as the rewrite
# left it.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 8 >/dev/null
"$USERNET_SIM" set "$file" --node 5 --status D --name "OLD FIVE"
write_settings "$file" --interval 100 --priority 0
start 132 40
wait_for "Node 5: In DOOR, OLD FIVE"
inode=$(stat -c %i "$file")

"$USERNET_SIM" create "$file" --nodes 16 >/dev/null
"$USERNET_SIM" set "$file" --node 4 --status T --name "FOURTH NODE" --message "four"
"$USERNET_SIM" set "$file" --node 5 --status D --name "NEW FIVE"
"$USERNET_SIM" set "$file" --node 16 --status O --name "SIXTEENTH"
[ "$(stat -c %i "$file")" = "$inode" ] || fail "the rewrite made another file"
wait_for "Node 16: User Login, SIXTEENTH" 5
wait_for "Node 5: In DOOR, NEW FIVE"
wait_for "Node 4: File Transfer, FOURTH NODE"
on_screen "Unknown Flag" && fail "a line is read at the old offsets"
cp "$file" "$E2E_DIR/before.dat"

keys Down Down Down Down Down Enter
wait_for "Korvane/2 Node Edit"
on_screen "NEW FIVE" || fail "Node Edit does not show node 5's new record"
keys Tab Tab
keys -l "edited"
keys Enter
wait_gone "Korvane/2 Node Edit"
wait_for "Node 5: In DOOR, NEW FIVE, , EDITED"
# 16 nodes: the records start at byte 10; node 5's is bytes 766 to 954.
/usr/bin/python3 - "$E2E_DIR/before.dat" "$file" <<'PY' || fail "bytes outside node 5's record changed"
import sys
before, after = (open(p, "rb").read() for p in sys.argv[1:3])
start = 10 + 4 * 189
assert len(before) == len(after), "size changed"
assert before[:start] == after[:start], "before node 5 (node 4 included)"
assert before[start + 189:] == after[start + 189:], "after node 5"
assert b"EDITED" in after[start:start + 189], "the edit is not in node 5's record"
PY
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "usernet header rewritten: ok"
