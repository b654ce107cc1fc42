#!/usr/bin/env bash
# A start-up under a limit on open files too low for it (ulimit -n 5: the
# signal pipe takes the last two, none is left for the terminal's description)
# says that this is why it cannot start, not that the terminal is at fault,
# and leaves the terminal as it was.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 2 >/dev/null
write_settings "$file" --interval 250 --priority 0
# Under the sanitizers ncurses' own allocations, left when it cannot start,
# would count as leaks; they are not the program's.
E2E_PREFIX="env ASAN_OPTIONS=detect_leaks=0 prlimit --nofile=5:5" start 132 40
[ "$(wait_exit)" = 1 ] || fail "exit status not 1"
assert_terminal_restored
on_screen "too many open files to start the terminal" || fail "no word of the limit"
on_screen "ulimit -n, is 5" || fail "the limit is not named"
on_screen "cannot start the terminal" && fail "the terminal is blamed"
echo "descriptor limit: ok"
