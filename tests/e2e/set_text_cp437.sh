#!/usr/bin/env bash
# usernet-sim set takes its texts in the locale's encoding and stores them in
# code page 437, as Node Edit does: "Köln" given on the command line is one
# byte 0x94 for the "ö" in the record, and the monitor shows "Köln".
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 2 >/dev/null
write_settings "$file" --interval 250 --priority 0
start 80 25
wait_for "Node 2:"
LC_ALL=C.UTF-8 "$USERNET_SIM" set "$file" --node 2 --status D --name "JÖRG" --city "Köln" ||
  fail "usernet-sim set failed"
wait_for "Node 2: In DOOR, JÖRG, Köln"
on_screen "├╢" && fail "the UTF-8 bytes were stored as they are"
# 0x94 is ö in code page 437, 0x99 is Ö.
od -An -tx1 -v "$file" | tr -s ' \n' ' ' | grep -q " 4a 99 52 47 " || fail "the name is not stored in code page 437"
od -An -tx1 -v "$file" | tr -s ' \n' ' ' | grep -q " 4b 94 6c 6e " || fail "the city is not stored in code page 437"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "usernet-sim set in code page 437: ok"
