#!/usr/bin/env bash
# The usernet file replaced by a new file renamed over it, as a BBS that
# rewrites the file whole does: the list shows the new file's nodes and
# contents, and an edit lands in the new file, never in the old one.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 3 >/dev/null
"$USERNET_SIM" set "$file" --node 2 --status D --name "OLD FILE"
write_settings "$file" --interval 100 --priority 0
start 80 25
wait_for "Node 2: In DOOR, OLD FILE"
ln "$file" "$E2E_DIR/old.dat"  # the old file, kept to look at afterwards

"$USERNET_SIM" create "$E2E_DIR/new.dat" --nodes 5 >/dev/null
"$USERNET_SIM" set "$E2E_DIR/new.dat" --node 2 --status T --name "NEW FILE"
"$USERNET_SIM" set "$E2E_DIR/new.dat" --node 5 --status O --name "FIFTH NODE"
mv "$E2E_DIR/new.dat" "$file"
wait_for "Node 5: User Login, FIFTH NODE" 5
wait_for "Node 2: File Transfer, NEW FILE"
on_screen "OLD FILE" && fail "the old file's record still shows"
cp "$E2E_DIR/old.dat" "$E2E_DIR/old.before"

keys Down Down Enter
wait_for "Korvane/2 Node Edit"
on_screen "NEW FILE" || fail "Node Edit does not show the new file's record"
keys Tab Tab
keys -l "edited"
# Replaced once more while the dialog is open: OK writes into the newest file.
cp "$file" "$E2E_DIR/newer.dat"
mv "$E2E_DIR/newer.dat" "$file"
keys Enter
wait_gone "Korvane/2 Node Edit"
wait_for "Node 2: File Transfer, NEW FILE, , EDITED"
json=$("$KORVANE2_STATUS" --json --node 2 "$file")
grep -q '"operation": *"EDITED"' <<<"$json" || fail "the edit is not in the file: $json"
cmp -s "$E2E_DIR/old.dat" "$E2E_DIR/old.before" || fail "the old file was written"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "usernet replaced: ok"
