# Shared helpers for the end-to-end tests: the real korvane2 in a real tmux
# pane at a fixed size. Each test gets its own tmux server and folder.
set -euo pipefail

: "${KORVANE2:?path to korvane2}"
: "${USERNET_SIM:?path to usernet-sim}"

E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/korvane2-e2e.XXXXXX")
E2E_SOCKET="korvane2-e2e-$$"
E2E_SESSION=k2

e2e_cleanup() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
  [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_DIR" 2>/dev/null || true
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  screen >&2 || true
  exit 1
}

# start COLS ROWS: runs korvane2 in $E2E_DIR; its exit status lands in $E2E_DIR/status.
# E2E_PREFIX, when set, goes before it (setpriv, for one).
start() {
  local cols=$1 rows=$2
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x "$cols" -y "$rows" \
    -c "$E2E_DIR" "env TERM=xterm-256color LANG=C.UTF-8 bash --norc --noprofile -c \
      '${E2E_PREFIX:-} \"$KORVANE2\"; echo \$? > status; stty -a > stty.after; printf \"\\nSHELL-READY\\n\"; sleep 600'"
  tmux -L "$E2E_SOCKET" set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
}

screen() { tmux -L "$E2E_SOCKET" capture-pane -p -t "$E2E_SESSION"; }

# Whether TEXT is on the screen now (read whole first: grep -q would cut the pipe).
on_screen() {
  local shown
  shown=$(screen)
  grep -qF -- "$1" <<<"$shown"
}

keys() { tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" "$@"; }

# wait_for TEXT [SECONDS]: until TEXT is on the screen.
wait_for() {
  local text=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    if on_screen "$text"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for: $text"
}

# wait_gone TEXT [SECONDS]
wait_gone() {
  local text=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    if ! on_screen "$text"; then return 0; fi
    sleep 0.05
  done
  fail "still on screen: $text"
}

# wait_exit [SECONDS]: until korvane2 has ended; prints its exit status.
wait_exit() {
  local limit=${1:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    if [ -s "$E2E_DIR/status" ]; then cat "$E2E_DIR/status"; return 0; fi
    sleep 0.05
  done
  fail "korvane2 did not end"
}

# A settings file pointing at FILE, written by the simulator tool; unless the
# options name a placement, the frame fills most of an 80x25 screen.
write_settings() {
  local placement=(--x 0 --y 32 --cx 474 --cy 340)
  case " $* " in *" --cx "*) placement=() ;; esac
  "$USERNET_SIM" settings "$E2E_DIR/korvane2.ini" --usernet "$1" "${placement[@]}" "${@:2}"
}

# Clicks at zero-based column COL and row ROW of the pane (SGR mouse report).
click() {
  local col=$(( $1 + 1 )) row=$(( $2 + 1 ))
  tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" -l $'\e'"[<0;${col};${row}M"
  tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" -l $'\e'"[<0;${col};${row}m"
}

# A double click there: both clicks in one write, so that no scheduling delay
# between two tmux calls can stretch them past the double-click time.
double_click() {
  local col=$(( $1 + 1 )) row=$(( $2 + 1 ))
  local one=$'\e'"[<0;${col};${row}M"$'\e'"[<0;${col};${row}m"
  tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" -l "$one$one"
}

# Row (zero-based) of the first screen line holding TEXT.
row_of() { local s; s=$(screen); grep -nF -- "$1" <<<"$s" | awk -F: 'NR == 1 {print $1 - 1}'; }
# Column (zero-based) of TEXT in that line, counted in characters.
col_of() {
  local LC_ALL=C.UTF-8 s line prefix
  s=$(screen)
  while IFS= read -r line; do
    if [[ $line == *"$1"* ]]; then
      prefix=${line%%"$1"*}
      echo "${#prefix}"
      return 0
    fi
  done <<<"$s"
  return 1
}

# The terminal is clean after exit: the UI is gone, the shell's line settings are back.
assert_terminal_restored() {
  wait_for SHELL-READY 5
  on_screen "Korvane/2 v1.12" && fail "the monitor's screen is still showing"
  # Whole tokens: " echo" alone would also match "echoe" with echo off.
  grep -qE '(^|[ ;])echo([ ;]|$)' "$E2E_DIR/stty.after" || fail "echo not restored"
  grep -qE '(^|[ ;])icanon([ ;]|$)' "$E2E_DIR/stty.after" || fail "canonical mode not restored"
}
