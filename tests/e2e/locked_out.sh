#!/usr/bin/env bash
# A mistyped usernet path saved in Settings no longer locks the sysop out:
# the next start shows its message, then the Settings dialog with the stored
# values; a path typed there that opens goes on with the start and is saved.
# The running program says at once that a new path cannot be opened.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 3 >/dev/null
"$USERNET_SIM" set "$file" --node 2 --status D --name "JOHN SMITH"
write_settings "$file" --interval 250 --priority 0
start 80 25
wait_for "Node 2: In DOOR, JOHN SMITH"

# The typo, saved from the running program.
keys M-s
wait_for "Korvane/2 Settings"
keys End
for _ in $(seq 11); do keys BSpace; done   # "usernet.dat"
keys -l "usernet.dta"
keys Enter
wait_for "The new usernet path cannot be opened."
keys Enter
wait_gone "The new usernet path cannot be opened."
wait_gone "Korvane/2 Settings"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
grep -q "usernet.dta" "$E2E_DIR/korvane2.ini" || fail "the new path was not kept"

# The next start: the message, then Settings to correct it.
rm -f "$E2E_DIR/status"
pane_stop
PANE_SOCKET="$PANE_SOCKET-next"  # a server of its own: the old one may still be going
start 80 25
wait_for "ERROR Line 274"
keys Enter
wait_for "Korvane/2 Settings"
on_screen "usernet.dta" || fail "the dialog does not show the stored path"
on_screen "250" || fail "the dialog does not show the stored interval"
keys End BSpace BSpace BSpace
keys -l "dat"
keys Enter
wait_for "Node 2: In DOOR, JOHN SMITH"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
grep -q "usernet.dat" "$E2E_DIR/korvane2.ini" || fail "the corrected path was not saved"
assert_terminal_restored
echo "locked out: ok"
