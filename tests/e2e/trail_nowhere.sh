#!/usr/bin/env bash
# Where the system log cannot be reached (covered in a mount namespace of the
# test's own) and no --trail is given, the monitor says at start, on the
# terminal before its screen comes up, that what it writes is recorded
# nowhere; the line is there again once it has quit. With --trail it has
# somewhere to record and says nothing.
source "$(dirname "$0")/lib.sh"
support=$(cd "$(dirname "$0")/../support" && pwd)
file=$E2E_DIR/usernet.dat
notice="korvane2: the system log cannot be reached and no --trail FILE is given"

"$USERNET_SIM" create "$file" --nodes 2 >/dev/null
write_settings "$file" --interval 100 --priority 0
E2E_PREFIX="unshare -m --propagation private bash $support/without_syslog.sh"
for trail in "" "--trail $E2E_DIR/trail.json"; do
  rm -f "$E2E_DIR/status"
  E2E_ARGS=$trail
  start 80 25
  wait_for "Node 2: NoCaller (clear)"
  keys F3
  [ "$(wait_exit)" = 0 ] || fail "exit status not 0"
  assert_terminal_restored
  if [ -z "$trail" ]; then
    on_screen "$notice" || fail "not said: $(screen)"
  else
    on_screen "$notice" && fail "said with a trail file: $(screen)"
  fi
  pane_stop
done
echo "trail nowhere: ok"
