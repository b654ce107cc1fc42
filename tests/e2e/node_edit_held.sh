#!/usr/bin/env bash
# Node Edit opened while a node holds its record half-written under its lock:
# the dialog waits for the node and shows the finished record, never the mix;
# a node that does not let go within ten seconds keeps the dialog from opening,
# with the lock message, and nothing is written.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 4 >/dev/null
"$USERNET_SIM" set "$file" --node 3 --status D --name "OLD NAME" --message "old message"
write_settings "$file" --interval 250 --priority 0
start 80 25
wait_for "Node 3: In DOOR, OLD NAME"

hold() {  # hold SECONDS NAME: node 3 half-written until then
  rm -f "$E2E_DIR/lock.out"
  "$USERNET_SIM" lock "$file" --node 3 --seconds "$1" --half-written "$2" > "$E2E_DIR/lock.out" &
  holder=$!
  for _ in $(seq 100); do grep -q . "$E2E_DIR/lock.out" && break; sleep 0.05; done
  grep -q . "$E2E_DIR/lock.out" || fail "the lock holder did not start"
}

# The node finishes after two seconds: the dialog shows what it finished.
hold 2 "NEW NAME"
keys Down Down Down Enter
wait_for "Korvane/2 Node Edit" 15
on_screen "old message" && fail "the dialog shows the half-written record"
on_screen "NEW NAME" || fail "the dialog does not show the node's new name"
on_screen "finished" || fail "the dialog does not show the node's finished message"
wait "$holder"
keys Enter
wait_gone "Korvane/2 Node Edit"
json=$("$KORVANE2_STATUS" --json --node 3 "$file")
grep -q '"message": *"finished"' <<<"$json" || fail "OK wrote back the mix: $json"
grep -q '"name": *"NEW NAME"' <<<"$json" || fail "node 3 name: $json"

# The node holds on past the wait: no dialog, the lock message, nothing written.
hold 30 "HALF"
cp "$file" "$E2E_DIR/held.dat"
keys Enter
wait_for "Unable to set file lock." 15
on_screen "This node is being updated." || fail "second line of the lock message missing"
on_screen "Korvane/2 Node Edit" && fail "the dialog opened on a half-written record"
keys Enter
wait_gone "Unable to set file lock."
sleep 0.5
on_screen "Korvane/2 Node Edit" && fail "the dialog opened after the lock message"
cmp -s "$file" "$E2E_DIR/held.dat" || fail "the file changed while the node held its record"
kill "$holder"; wait "$holder" 2>/dev/null || true
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "node edit held: ok"
