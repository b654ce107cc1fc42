#!/usr/bin/env bash
# A usernet file in a folder named outside ASCII ("Köln"): typed in the
# Settings dialog (stored in code page 437, as the record is) it opens, at the
# first run and at the next start; a path usernet-sim writes opens too, and so
# does one some other tool stored in the file system's own bytes (UTF-8).
source "$(dirname "$0")/lib.sh"
dir="$E2E_DIR/Köln"
mkdir "$dir"
"$USERNET_SIM" create "$dir/usernet.dat" --nodes 2 >/dev/null
"$USERNET_SIM" set "$dir/usernet.dat" --node 2 --status D --name "IN KOLN"

start 80 25
wait_for "Korvane/2 Settings"
keys -l "$dir/usernet.dat"
keys Enter
wait_for "Node 2: In DOOR, IN KOLN"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
# ö is 0x94 in code page 437.
od -An -tx1 -N 150 "$E2E_DIR/korvane2.ini" | tr -s ' \n' ' ' | grep -q " 4b 94 6c 6e " ||
  fail "the path is not stored in code page 437"

again() {  # again NAME: starts with the settings as they are, expects the list
  pane_stop
  rm -f "$E2E_DIR/status"
  PANE_SOCKET="korvane2-e2e-$$-$1"
  start 80 25
  wait_for "Node 2: In DOOR, IN KOLN"
  keys F3
  [ "$(wait_exit)" = 0 ] || fail "$1: exit status not 0"
}
again next-start

"$USERNET_SIM" settings "$E2E_DIR/korvane2.ini" --usernet "$dir/usernet.dat" --interval 250 \
  --priority 0 --x 0 --y 32 --cx 474 --cy 340
od -An -tx1 -N 150 "$E2E_DIR/korvane2.ini" | tr -s ' \n' ' ' | grep -q " 4b 94 6c 6e " ||
  fail "usernet-sim does not store the path in code page 437"
again usernet-sim

# The name's own UTF-8 bytes, as another tool may have stored them.
"$USERNET_SIM" settings "$E2E_DIR/korvane2.ini" --usernet "$E2E_DIR/KXXln/usernet.dat" \
  --interval 250 --priority 0 --x 0 --y 32 --cx 474 --cy 340
printf '\xc3\xb6' | dd of="$E2E_DIR/korvane2.ini" bs=1 seek=$(( ${#E2E_DIR} + 2 )) conv=notrunc 2>/dev/null
again utf-8-bytes
echo "path outside ASCII: ok"
