#!/usr/bin/env bash
# End to end: win_demo in a tmux pane at 80x25 with TERM=xterm-256color, run
# from a shell. It starts, shows its dialog, takes typed keys, closes on
# Enter, and leaves the shell's terminal as it found it: same tty modes, the
# alternate screen left, the prompt back.
set -euo pipefail
demo=$(realpath "${1:?usage: tmux_win_demo.sh path/to/win_demo}")

PANE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/win-demo-e2e.XXXXXX")
source "$(dirname "$0")/../support/tmux.sh"
cleanup() {
  pane_stop
  rm -rf "$PANE_DIR"
}
trap cleanup EXIT

alternate_on() { pane_format '#{alternate_on}'; }

pane_start 80 25 \
  "env -i PATH=/usr/bin:/bin HOME='$PANE_DIR' TERM=xterm-256color LANG=C.UTF-8 PS1='demo-shell\$ ' \
   bash --norc --noprofile -i"
wait_for 'demo-shell$'

# The sum keeps the marker of the end out of the typed command line.
keys "stty -g >before; '$demo' out; stty -g >after; echo end-\$((40+2))" Enter
wait_for 'Demo Entry'
[ "$(alternate_on)" = 1 ] || fail "the dialog is not on the alternate screen"

keys -l 'Hellx'
keys BSpace
keys -l 'o tmux'
wait_for 'Hello tmux'
keys Enter
wait_for 'end-42'

[ "$(cat "$PANE_DIR/out")" = "OK Hello tmux" ] || fail "win_demo wrote: $(cat "$PANE_DIR/out")"
cmp -s "$PANE_DIR/before" "$PANE_DIR/after" ||
  fail "tty modes: $(cat "$PANE_DIR/before") -> $(cat "$PANE_DIR/after")"
[ "$(alternate_on)" = 0 ] || fail "still on the alternate screen"
if screen | grep -qF 'Demo Entry'; then fail "the dialog is still showing"; fi
last=$(screen | grep -v '^[[:space:]]*$' | tail -n 1)
[ "$last" = 'demo-shell$' ] || fail "the last line is not the prompt: $last"
echo "ok"
