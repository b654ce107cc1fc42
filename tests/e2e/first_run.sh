#!/usr/bin/env bash
# A first run in an empty folder: the Settings dialog, a path typed, OK, the node
# list, korvane2.ini written with 698 bytes; F3 ends it cleanly.
source "$(dirname "$0")/lib.sh"
cols=$1 rows=$2

"$USERNET_SIM" create "$E2E_DIR/usernet.dat" --nodes 4 >/dev/null
"$USERNET_SIM" set "$E2E_DIR/usernet.dat" --node 2 --status D --name "JOHN SMITH" --city "DENVER CO"
start "$cols" "$rows"
wait_for "Korvane/2 Settings"
wait_for "Full drive filename and path to usernet.xxx"
keys -l "$E2E_DIR/usernet.dat"
keys Enter
wait_for "Node 2: In DOOR, JOHN SMITH, DENVER CO, No Operation Logged, No Message"
wait_for "Node 4: NoCaller (clear)"
[ "$(stat -c %s "$E2E_DIR/korvane2.ini")" = 698 ] || fail "korvane2.ini is not 698 bytes"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
assert_terminal_restored
echo "first run at ${cols}x${rows}: ok"
