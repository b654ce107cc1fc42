#!/usr/bin/env bash
# A usernet file missing at the stored path: its message, the Settings dialog
# with the stored path; Cancel there gives the critical error, its exit
# status, a clean terminal and a line on stderr naming the file and the
# reason. (Correcting the path there: locked_out.sh.)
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
# The boxes are gone with the screen: one line says which file, and why.
on_screen "korvane2: $E2E_DIR/gone.dat: No such file or directory" ||
  fail "no line on stderr naming the file: $(screen)"
echo "missing usernet file: ok"
