#!/usr/bin/env bash
# The one-key actions on a node the simulator leaves alone while it runs the
# others: each writes exactly that record, with the expected status (and
# message), under an exclusive lock of exactly its 189 bytes; No writes
# nothing; undo puts the record back byte for byte, and after a node changed
# the record it writes nothing and says so. Every write is one line of the
# trail file with its old and new fields.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat
trail=$E2E_DIR/trail.json
trace=$E2E_DIR/trace
base=8 size=189
offset=$((base + 4 * size))  # node 5 of 6

"$USERNET_SIM" create "$file" --nodes 6 >/dev/null
"$USERNET_SIM" set "$file" --node 5 --status D --name "BOB SMITH" --city "OSLO" \
  --operation "IN A DOOR" --message "old text" --time 01:02:03
write_settings "$file" --interval 100 --priority 0
cat > "$E2E_DIR/korvane2-traced" <<WRAP
#!/bin/sh
# Leaks cannot be looked for under ptrace (the asan build).
exec strace -f -qq -o "$trace" -E ASAN_OPTIONS=detect_leaks=0 -e trace=fcntl,pwrite64 "$KORVANE2" --trail "$trail"
WRAP
chmod +x "$E2E_DIR/korvane2-traced"
KORVANE2=$E2E_DIR/korvane2-traced
"$USERNET_SIM" run "$file" --node 1 --node 2 --rate 20 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; e2e_cleanup' EXIT

# Only node 5's record and the simulator's records 1 and 2 may differ.
only_node5_changed() {
  local changed offset_
  changed=$(cmp -l "$1" "$2" | awk '{print $1 - 1}' || true)
  for offset_ in $changed; do
    if [ "$offset_" -ge "$base" ] && [ "$offset_" -lt $((base + 2 * size)) ]; then continue; fi
    if [ "$offset_" -ge "$offset" ] && [ "$offset_" -lt $((offset + size)) ]; then continue; fi
    fail "byte $offset_ outside node 5's record changed"
  done
}
record5() { od -An -v -tx1 -j "$offset" -N "$size" "$1"; }
field5() { "$KORVANE2_STATUS" --json --node 5 "$file" | jq -r ".[0].$1"; }

start 80 25
wait_for "Node 6:"
wait_for "Node 5: In DOOR, BOB SMITH"
# With no node selected an action asks for one and writes nothing.
cp "$file" "$E2E_DIR/before.dat"
keys x
wait_for "Select a node with the arrows or the mouse first."
keys Enter
wait_gone "Select a node with the arrows or the mouse first."
only_node5_changed "$E2E_DIR/before.dat" "$file"
[ "$(record5 "$file")" = "$(record5 "$E2E_DIR/before.dat")" ] || fail "an action wrote with no node selected"
keys Down Down Down Down Down

# No, by key, by Esc and by Enter (No is the default): nothing is written.
for answer in n Escape Enter; do
  cp "$file" "$E2E_DIR/before.dat"
  keys x
  wait_for "Drop node 5 (BOB SMITH) to DOS now?"
  keys "$answer"
  wait_gone "Drop node 5 (BOB SMITH) to DOS now?"
  [ "$(record5 "$file")" = "$(record5 "$E2E_DIR/before.dat")" ] || fail "No wrote node 5"
  only_node5_changed "$E2E_DIR/before.dat" "$file"
done

# key, question, status code, list text
actions=(
  "X|Drop node 5 (BOB SMITH) to DOS now?|X|Drop to DOS NOW!"
  "W|Drop node 5 (BOB SMITH) to DOS after the call?|W|Wait/Drop to DOS"
  "O|Take node 5 (BOB SMITH) offline?|0|Node Offline"
  "R|Recycle node 5 (BOB SMITH)?|R|DOS Recycle Pend"
  "M|Send node 5 (BOB SMITH) this message?|M|Rcvd Brdcst Msg"
)
for row in "${actions[@]}"; do
  IFS='|' read -r key question code text <<<"$row"
  cp "$file" "$E2E_DIR/before.dat"
  keys "$key"
  if [ "$key" = M ]; then
    wait_for "Message to node 5 (BOB SMITH):"
    keys -l "Back in five"
    keys Enter
  fi
  wait_for "$question"
  keys y
  wait_for "Node 5: $text, BOB SMITH, OSLO, IN A DOOR"
  only_node5_changed "$E2E_DIR/before.dat" "$file"
  [ "$(field5 status)" = "$code" ] || fail "$key: status $(field5 status)"
  [ "$(field5 name)" = "BOB SMITH" ] || fail "$key: the name changed"
  if [ "$key" = M ]; then
    [ "$(field5 message)" = "Back in five" ] || fail "message: $(field5 message)"
  else
    [ "$(field5 message)" = "old text" ] || fail "$key: the message changed"
  fi
done

# Undo puts back the record as it was before the message, byte for byte.
keys u
wait_for "Put node 5 back as it was before the last write?"
keys y
wait_for "Node 5: DOS Recycle Pend, BOB SMITH, OSLO, IN A DOOR, old text"
[ "$(record5 "$file")" = "$(record5 "$E2E_DIR/before.dat")" ] || fail "undo is not byte for byte"

# A node changes the record after an action: undo writes nothing and says so.
keys x
wait_for "Drop node 5 (BOB SMITH) to DOS now?"
keys y
wait_for "Node 5: Drop to DOS NOW!"
"$USERNET_SIM" set "$file" --node 5 --operation "BACK AGAIN"
cp "$file" "$E2E_DIR/changed.dat"
keys u
wait_for "Put node 5 back as it was before the last write?"
keys y
wait_for "has changed since that write,"
[ "$(record5 "$file")" = "$(record5 "$E2E_DIR/changed.dat")" ] || fail "undo wrote a changed record"
keys Enter
wait_gone "has changed since that write,"
kill "$sim"; wait "$sim" 2>/dev/null || true
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"

# Seven writes of node 5's record (six actions and one undo), each under an
# exclusive lock of exactly its bytes, as is the refused undo; no other
# record write.
writes=$(grep -c "pwrite64(.*, $size, $offset) = $size" "$trace" || true)
[ "$writes" = 7 ] || fail "expected 7 writes of node 5, trace has $writes"
others=$(grep 'pwrite64(' "$trace" | grep -v ", $size, $offset) = $size" | grep -vc ', 698, ' || true)
[ "$others" = 0 ] || fail "other writes: $(grep 'pwrite64(' "$trace" | grep -v ", $offset) ")"
grep 'F_OFD_SETLK.*F_WRLCK' "$trace" | grep -v "l_start=$offset, l_len=$size}" && fail "a write lock of another range"
locks=$(grep -c "F_OFD_SETLK, {l_type=F_WRLCK, l_whence=SEEK_SET, l_start=$offset, l_len=$size}) = 0" "$trace" || true)
[ "$locks" = 8 ] || fail "expected a write lock for each of 8 commits, found $locks"

# The trail: one line per commit, the failed undo among them.
[ "$(wc -l <"$trail")" = 8 ] || fail "trail lines: $(cat "$trail")"
jq -e -s 'map(.kind) == ["action","action","action","action","action","undo","action","undo"]' \
  "$trail" >/dev/null ||
  fail "trail kinds: $(cat "$trail")"
jq -e -s '.[0].changes.status == {"old":"D","new":"X"} and .[0].node == 5 and .[0].result == "written"' \
  "$trail" >/dev/null || fail "first trail line: $(head -1 "$trail")"
jq -e -s '.[4].changes.message == {"old":"old text","new":"Back in five"}' "$trail" >/dev/null ||
  fail "message trail line: $(sed -n 5p "$trail")"
jq -e -s '.[5].changes.status == {"old":"M","new":"R"} and .[5].changes.message.new == "old text"' \
  "$trail" >/dev/null || fail "undo trail line: $(sed -n 6p "$trail")"
jq -e -s '.[7].result == "failed" and .[7].changes.operation.old == "BACK AGAIN"' "$trail" \
  >/dev/null || fail "refused undo trail line: $(sed -n 8p "$trail")"
echo "node actions: ok"
