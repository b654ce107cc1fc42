#!/usr/bin/env bash
# End to end: win_demo in a tmux pane at 80x25 with TERM=xterm-256color, run
# from a shell. It starts, shows its dialog, takes typed keys, closes on
# Enter, and leaves the shell's terminal as it found it: same tty modes, the
# alternate screen left, the prompt back.
set -euo pipefail
demo=$(realpath "${1:?usage: tmux_win_demo.sh path/to/win_demo}")

if ! command -v tmux >/dev/null; then
  echo "tmux is not installed (scripts/deps installs it): skipped"
  exit 77
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/win-demo-e2e.XXXXXX")
socket="win-demo-e2e-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

t() { tmux -L "$socket" "$@"; }
screen() { t capture-pane -p -t demo; }
fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  screen >&2 || true
  exit 1
}
wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for: $1"
}
alternate_on() { t display-message -p -t demo '#{alternate_on}'; }

t -f /dev/null new-session -d -s demo -x 80 -y 25 -c "$dir" \
  "env -i PATH=/usr/bin:/bin HOME='$dir' TERM=xterm-256color LANG=C.UTF-8 PS1='demo-shell\$ ' \
   bash --norc --noprofile -i"
wait_for 'demo-shell$'

# The sum keeps the marker of the end out of the typed command line.
t send-keys -t demo "stty -g >before; '$demo' out; stty -g >after; echo end-\$((40+2))" Enter
wait_for 'Demo Entry'
[ "$(alternate_on)" = 1 ] || fail "the dialog is not on the alternate screen"

t send-keys -t demo -l 'Hellx'
t send-keys -t demo BSpace
t send-keys -t demo -l 'o tmux'
wait_for 'Hello tmux'
t send-keys -t demo Enter
wait_for 'end-42'

[ "$(cat "$dir/out")" = "OK Hello tmux" ] || fail "win_demo wrote: $(cat "$dir/out")"
cmp -s "$dir/before" "$dir/after" || fail "tty modes: $(cat "$dir/before") -> $(cat "$dir/after")"
[ "$(alternate_on)" = 0 ] || fail "still on the alternate screen"
if screen | grep -qF 'Demo Entry'; then fail "the dialog is still showing"; fi
last=$(screen | grep -v '^[[:space:]]*$' | tail -n 1)
[ "$last" = 'demo-shell$' ] || fail "the last line is not the prompt: $last"
echo "ok"
