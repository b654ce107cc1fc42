#!/usr/bin/env bash
# A start-up under a limit on open files too low for it (ulimit -n) says that
# this is why it cannot start, not that the terminal is at fault, and leaves
# the terminal as it was.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 2 >/dev/null
write_settings "$file" --interval 250 --priority 0
for limit in 4 5; do
  pane_stop
  rm -f "$E2E_DIR/status"
  E2E_PREFIX="prlimit --nofile=$limit:$limit" start 80 25
  [ "$(wait_exit)" = 1 ] || fail "exit status not 1 at ulimit -n $limit"
  assert_terminal_restored
  on_screen "Too many open files" || on_screen "too many open files" ||
    fail "no word of the limit at ulimit -n $limit"
  on_screen "cannot start the terminal" && fail "blames the terminal at ulimit -n $limit"
done
echo "descriptor limit: ok"
