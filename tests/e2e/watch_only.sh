#!/usr/bin/env bash
# A watch-only account: the usernet file is the nodes' (mode 644) and the
# monitor runs as another user. It opens the file for reading, says so in its
# own line from the start, shows every node, and Node Edit's OK says it
# cannot write; a one-key action says so at once, with no question; nothing
# is written, and each refused attempt still gets its line in the trail file.
# --read-only gives the same to a user who could write.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat
watcher=65534

"$USERNET_SIM" create "$file" --nodes 3 >/dev/null
"$USERNET_SIM" set "$file" --node 2 --status D --name "JOHN SMITH"
chmod 644 "$file"
write_settings "$file" --interval 250 --priority 0
# The folder and korvane2.ini are the watcher's; the usernet file is not.
chmod 755 "$E2E_DIR"
chown "$watcher:$watcher" "$E2E_DIR" "$E2E_DIR/korvane2.ini"
cp "$file" "$E2E_DIR/before.dat"

E2E_PREFIX="setpriv --reuid=$watcher --regid=$watcher --clear-groups"
E2E_ARGS="--trail $E2E_DIR/trail.json"
start 80 25
wait_for "watch only: the usernet file is read-only to you"
wait_for "Node 2: In DOOR, JOHN SMITH"
wait_for "Node 3: NoCaller (clear)"
keys 2 Enter        # Go to Node 2
wait_gone "Go to Node"
keys Enter          # Node Edit
wait_for "Korvane/2 Node Edit"
wait_for "JOHN SMITH"
keys Enter          # OK
wait_for "Unable to gain write access"
on_screen "ERROR Line 1132" || fail "the write-access text is not whole"
keys Enter
wait_gone "Korvane/2 Node Edit"
cmp -s "$file" "$E2E_DIR/before.dat" || fail "the usernet file was written"
# A one-key action says so at once, asking nothing, and writes nothing either.
for key in x u; do
  keys $key
  wait_for "Watch only: the usernet file is read-only to you,"
  on_screen "to DOS now?" && fail "$key asked a question first"
  keys Enter
  wait_gone "Watch only: the usernet file"
done
cmp -s "$file" "$E2E_DIR/before.dat" || fail "the action wrote the usernet file"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
trail=$E2E_DIR/trail.json
[ "$(wc -l <"$trail")" = 2 ] || fail "trail lines: $(cat "$trail")"
jq -e -s '.[0].kind == "edit" and .[1].kind == "action" and .[1].changes.status.new == "X" and
  all(.[]; .result == "failed" and .error == "no write access to the file" and .node == 2)' \
  "$trail" >/dev/null || fail "refused writes' trail lines: $(cat "$trail")"
pane_stop

# --read-only, for root, who may write the file: the same on purpose.
rm -f "$E2E_DIR/status"
cat > "$E2E_DIR/korvane2-read-only" <<WRAP
#!/bin/sh
exec "$KORVANE2" --read-only
WRAP
chmod +x "$E2E_DIR/korvane2-read-only"
KORVANE2=$E2E_DIR/korvane2-read-only
E2E_PREFIX=
start 80 25
wait_for "watch only (--read-only): nothing is written"
wait_for "Node 2: In DOOR, JOHN SMITH"
keys 2 Enter
wait_gone "Go to Node"
keys x
wait_for "Watch only: this screen was started with --read-only,"
keys Enter
keys Enter          # Node Edit
wait_for "Korvane/2 Node Edit"
keys Enter          # OK
wait_for "Unable to gain write access"
keys Enter
wait_gone "Korvane/2 Node Edit"
cmp -s "$file" "$E2E_DIR/before.dat" || fail "--read-only wrote the usernet file"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0 with --read-only"
echo "watch-only user: ok"
