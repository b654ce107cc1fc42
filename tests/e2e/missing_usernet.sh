#!/usr/bin/env bash
# A usernet file missing at the stored path: its message, the Settings dialog
# with the stored path; Cancel there gives the critical error, its exit status
# and a clean terminal. (Correcting the path there: locked_out.sh.)
source "$(dirname "$0")/lib.sh"

write_settings "$E2E_DIR/gone.dat" --interval 1000 --priority 0
start 80 25
wait_for "Unable to obtain file handle."
wait_for "Check your path under settings"
wait_for "ERROR Line 274"
keys Enter
wait_for "Korvane/2 Settings"
on_screen "gone.dat" || fail "the dialog does not show the stored path"
keys Escape
wait_for "A Critical Error Has Occured"
wait_for "Terminating The Process"
keys Enter
[ "$(wait_exit)" = 3 ] || fail "exit status not 3"
assert_terminal_restored
echo "missing usernet file: ok"
