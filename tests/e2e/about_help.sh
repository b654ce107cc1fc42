#!/usr/bin/env bash
# The About dialog and the Help box, each opened and closed from the keyboard.
source "$(dirname "$0")/lib.sh"
cols=$1 rows=$2

"$USERNET_SIM" create "$E2E_DIR/usernet.dat" --nodes 2 >/dev/null
write_settings "$E2E_DIR/usernet.dat" --interval 1000 --priority 0
start "$cols" "$rows"
wait_for "Node 2:"
keys M-a
wait_for "Product Information"
wait_for "Korvane/2 for v15.x"
wait_for "Current Revision:"
wait_for "v1.12"
wait_for "Compiled "
keys Enter
wait_gone "Product Information"
keys M-h
wait_for "Online help is not currently available."
wait_for "Please read the printed documentation for further assistance."
keys Enter
wait_gone "Online help"
keys M-x
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "about and help at ${cols}x${rows}: ok"
