#!/usr/bin/env bash
# The terminal's title is the shell's again once korvane2 has ended, however
# it ends: Quit, SIGTERM, or a signal that ends it through the emergency
# restore; while it runs it is korvane2's, counting a paging node. Under
# TERM=tmux-256color, whose rmcup leaves the title alone, as under xterm's.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 3 >/dev/null
"$USERNET_SIM" set "$file" --node 2 --status P --name "PAGER" >/dev/null
# The shell names its window before korvane2 starts.
printf '%s\n' "printf '\\033]2;shell title\\007'" 'TERM=$1; shift; exec "$@"' > "$E2E_DIR/titled.sh"
for term_way in {xterm-256color,tmux-256color}/{F3,TERM,USR1}; do
  way=${term_way#*/}
  E2E_PREFIX="sh titled.sh ${term_way%/*}"
  rm -f "$E2E_DIR/status"
  write_settings "$file" --interval 100 --priority 0
  start 80 25
  wait_pane_title "(1) Korvane/2 v1.12" "$term_way: the title does not count the paging node"
  case $way in
    F3) keys F3 ;;
    *) kill -s "$way" "$(korvane_pid)" ;;
  esac
  wait_exit >/dev/null
  wait_pane_title "shell title" "$term_way: the title korvane2 leaves"
  pane_stop
done
echo "terminal title: ok"
