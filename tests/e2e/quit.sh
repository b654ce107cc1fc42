#!/usr/bin/env bash
# F3, Alt+X and Options/Quit each end with status 0 and save the frame position.
source "$(dirname "$0")/lib.sh"
cols=$1 rows=$2

"$USERNET_SIM" create "$E2E_DIR/usernet.dat" --nodes 3 >/dev/null
for way in F3 M-x menu; do
  rm -f "$E2E_DIR/status" "$E2E_DIR/korvane2.ini"
  write_settings "$E2E_DIR/usernet.dat" --interval 1000 --priority 0 --x 16 --y 100 --cx 400 --cy 150
  start "$cols" "$rows"
  wait_for "Node 3:"
  case $way in
    menu) keys F10; keys Enter; wait_for "About"; keys q ;;
    *) keys "$way" ;;
  esac
  [ "$(wait_exit)" = 0 ] || fail "$way: exit status not 0"
  assert_terminal_restored
  placement=$(od -An -t d4 -j 666 -N 16 "$E2E_DIR/korvane2.ini" | tr -s ' ')
  [ "$placement" = " 150 400 100 16" ] || fail "$way: placement saved as '$placement'"
  pane_stop
done
echo "quit at ${cols}x${rows}: ok"
