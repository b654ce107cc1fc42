#!/usr/bin/env bash
# While another process holds node 3's record, OK gives the lock message and
# leaves the dialog open; once the holder is gone, OK writes the record.
# Opening the dialog while a node holds the record is in node_edit_held.sh.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 4 >/dev/null
write_settings "$file" --interval 250 --priority 0
start 80 25
wait_for "Node 4:"
keys Down Down Down Enter
wait_for "Korvane/2 Node Edit"
# The node takes its lock while the dialog is open (opening it waits for one
# that holds the record).
"$USERNET_SIM" lock "$file" --node 3 --seconds 30 > "$E2E_DIR/lock.out" &
holder=$!
for _ in $(seq 100); do grep -q . "$E2E_DIR/lock.out" && break; sleep 0.05; done
grep -q . "$E2E_DIR/lock.out" || fail "the lock holder did not start"
cp "$file" "$E2E_DIR/before.dat"

keys -l "locked out"
keys Enter
wait_for "Unable to set file lock." 15
wait_for "This node is being updated."
cmp -s "$file" "$E2E_DIR/before.dat" || fail "the file changed while the record was locked"
keys Enter
wait_gone "Unable to set file lock."
on_screen "Korvane/2 Node Edit" || fail "the dialog closed after the lock failure"
kill "$holder"; wait "$holder" 2>/dev/null || true
keys Enter
wait_gone "Korvane/2 Node Edit"
wait_for "Node 3: NoCaller (clear), LOCKED OUT"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "record lock: ok"
