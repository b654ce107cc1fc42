#!/usr/bin/env bash
# Select a node with the arrows and with the mouse, edit it, OK: the file holds
# exactly the new record and every other byte is unchanged.
source "$(dirname "$0")/lib.sh"
cols=$1 rows=$2
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 4 >/dev/null
"$USERNET_SIM" set "$file" --node 2 --status D --name "JOHN SMITH" --city "DENVER CO" --time 01:02:05
"$USERNET_SIM" set "$file" --node 3 --status O --name "ANN LEE" --city "TAOS NM" --mail 1
write_settings "$file" --interval 200 --priority 0
cp "$file" "$E2E_DIR/before.dat"
start "$cols" "$rows"
wait_for "Node 3: User Login, ANN LEE"

# Node 2 with the arrows: the first Down selects node 1.
keys Down Down Enter
wait_for "Korvane/2 Node Edit"
wait_for "01:02:05"
on_screen "(•) In Door" || fail "In Door not checked"
keys End BSpace BSpace BSpace BSpace BSpace
keys -l "smith"
keys Tab Tab
keys -l "reading mail"
keys Enter
wait_gone "Korvane/2 Node Edit"
wait_for "Node 2: In DOOR, JOHN SMITH, DENVER CO, READING MAIL"

# Node 3 with the mouse: click its line, then double-click it.
row=$(row_of "Node 3:")
double_click 5 "$row"
wait_for "Korvane/2 Node Edit"
row=$(row_of "DTD / NOW!")
col=$(col_of "DTD / NOW!")
click "$col" "$row"
keys Enter
wait_gone "Korvane/2 Node Edit"
wait_for "Node 3: Drop to DOS NOW!, ANN LEE, TAOS NM"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"

# Only bytes inside records 2 and 3 changed (base 8, 189 bytes each).
changed=$(cmp -l "$E2E_DIR/before.dat" "$file" | awk '{print $1 - 1}' || true)
for offset in $changed; do
  if [ "$offset" -lt $((8 + 189)) ] || [ "$offset" -ge $((8 + 3 * 189)) ]; then
    fail "byte $offset outside the edited records changed"
  fi
done
json=$("$KORVANE2_STATUS" --json --node 2 "$file")
grep -q '"name": *"JOHN SMITH"' <<<"$json" || fail "node 2 name: $json"
grep -q '"operation": *"READING MAIL"' <<<"$json" || fail "node 2 operation: $json"
grep -q '"status": *"D"' <<<"$json" || fail "node 2 status: $json"
json=$("$KORVANE2_STATUS" --json --node 3 "$file")
grep -q '"status": *"X"' <<<"$json" || fail "node 3 status: $json"
grep -q '"mail_waiting": *true' <<<"$json" || fail "node 3 mail flag: $json"
assert_terminal_restored
echo "node edit at ${cols}x${rows}: ok"
