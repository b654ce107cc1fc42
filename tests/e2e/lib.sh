# Shared helpers for the end-to-end tests: the real korvane2 in a real tmux
# pane at a fixed size, driven through support/tmux.sh. Each test gets its own
# tmux server and folder.
set -euo pipefail

: "${KORVANE2:?path to korvane2}"
: "${USERNET_SIM:?path to usernet-sim}"

E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/korvane2-e2e.XXXXXX")
# The test's own folder, removed at the end even when a test points E2E_DIR
# at a folder inside it.
E2E_ROOT=$E2E_DIR
PANE_DIR=$E2E_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/ports.sh"

# started PID: a server of the test's own, stopped (and waited for) at its end.
E2E_PIDS=()
started() { E2E_PIDS+=("$1"); }

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  pane_stop
  [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_ROOT" 2>/dev/null || true
}
trap e2e_cleanup EXIT

# start COLS ROWS: runs korvane2 in $E2E_DIR; its exit status lands in $E2E_DIR/status.
# E2E_PREFIX, when set, goes before it (setpriv, for one); E2E_ARGS after it
# (words without quotes or spaces).
start() {
  pane_start "$1" "$2" "env TERM=xterm-256color LANG=C.UTF-8 bash --norc --noprofile -c \
      '${E2E_PREFIX:-} \"$KORVANE2\" ${E2E_ARGS:-}; echo \$? > status; stty -a > stty.after; printf \"\\nSHELL-READY\\n\"; sleep 600'"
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

# The terminal is clean after exit: the UI is gone, the shell's line settings are back.
assert_terminal_restored() {
  wait_for SHELL-READY 5
  on_screen "Korvane/2 v1.12" && fail "the monitor's screen is still showing"
  # Whole tokens: " echo" alone would also match "echoe" with echo off.
  grep -qE '(^|[ ;])echo([ ;]|$)' "$E2E_DIR/stty.after" || fail "echo not restored"
  grep -qE '(^|[ ;])icanon([ ;]|$)' "$E2E_DIR/stty.after" || fail "canonical mode not restored"
}

# The process id of the running korvane2 (a child of the pane's shell).
korvane_pid() {
  local pid i
  for ((i = 0; i < 100; i++)); do
    pid=$(ps -o pid=,comm= --ppid "$(pane_pid)" | awk '$2 == "korvane2" {print $1; exit}')
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.05
  done
  fail "korvane2 is not running"
}
