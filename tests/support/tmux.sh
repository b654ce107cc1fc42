# The tmux driver of the shell tests and the benchmarks (the C++ tests have
# tmux_pane.h): panes of a private tmux server at a fixed size, typed at with
# send-keys and read with capture-pane. Source it with PANE_DIR set to the
# folder to run in (and PANE_SOCKET to name the server, if the caller does);
# the caller's EXIT trap calls pane_stop. Every function works on the pane of
# $PANE_SESSION: a test has one; a benchmark runs several side by side and
# names one per call (PANE_SESSION=real pane_pid).
: "${PANE_DIR:?the folder of the test}"
PANE_SOCKET=${PANE_SOCKET:-korvane2-test-$$}
PANE_SESSION=${PANE_SESSION:-k2}

# Any tmux command on the private server.
pane_tmux() { tmux -L "$PANE_SOCKET" "$@"; }

# pane_start COLS ROWS COMMAND: runs COMMAND (through the shell) in $PANE_DIR;
# the pane stays when it ends.
pane_start() {
  pane_tmux -f /dev/null new-session -d -s "$PANE_SESSION" -x "$1" -y "$2" -c "$PANE_DIR" "$3"
  pane_tmux set-option -t "$PANE_SESSION" remain-on-exit on >/dev/null
}

# Ends the server and waits for it to be gone: a new server started on the
# same socket while the old one is still exiting fails to start.
pane_stop() {
  local pid i
  pid=$(pane_tmux display-message -p '#{pid}' 2>/dev/null) || pid=
  pane_tmux kill-server 2>/dev/null || true
  [ -n "$pid" ] || return 0
  for ((i = 0; i < 200; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.01
  done
}

# The process id of the pane's command.
pane_pid() { pane_tmux list-panes -t "$PANE_SESSION" -F '#{pane_pid}'; }

# pane_program SESSION COLS ROWS COMMAND...: COMMAND in a session of its own
# in $PANE_DIR, run by exec so that no shell is left above it; prints its
# process id, for the benchmarks to measure it.
pane_program() {
  local session=$1 cols=$2 rows=$3
  shift 3
  PANE_SESSION=$session pane_start "$cols" "$rows" "exec $*"
  PANE_SESSION=$session pane_pid
}

pane_resize() { pane_tmux resize-window -t "$PANE_SESSION" -x "$1" -y "$2"; }

# A format of the pane ("#{alternate_on}", "#{pane_title}").
pane_format() { pane_tmux display-message -p -t "$PANE_SESSION" "$1"; }

screen() { pane_tmux capture-pane -p -t "$PANE_SESSION"; }

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  screen >&2 || true
  exit 1
}

# Whether TEXT is on the screen now (read whole first: grep -q would cut the pipe).
on_screen() {
  local shown
  shown=$(screen)
  grep -qF -- "$1" <<<"$shown"
}

# tmux key names ("Enter", "F3", "M-s"), or -l TEXT for text as it is.
keys() { pane_tmux send-keys -t "$PANE_SESSION" "$@"; }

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

# wait_pane_title TITLE WHY [SECONDS]: until the pane's title (what the program
# set as the terminal's title) is TITLE; fails with WHY and the title shown.
wait_pane_title() {
  local title=$1 why=$2 limit=${3:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    [ "$(pane_format '#{pane_title}')" = "$title" ] && return 0
    sleep 0.05
  done
  fail "$why: $(pane_format '#{pane_title}')"
}

# Clicks at zero-based column COL and row ROW of the pane (SGR mouse report).
click() {
  local col=$(( $1 + 1 )) row=$(( $2 + 1 ))
  keys -l $'\e'"[<0;${col};${row}M"
  keys -l $'\e'"[<0;${col};${row}m"
}

# A double click there: both clicks in one write, so that no scheduling delay
# between two tmux calls can stretch them past the double-click time.
double_click() {
  local col=$(( $1 + 1 )) row=$(( $2 + 1 ))
  local one=$'\e'"[<0;${col};${row}M"$'\e'"[<0;${col};${row}m"
  keys -l "$one$one"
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

# korvane2's update interval set to MS through its Settings dialog (Alt+S,
# the second field, OK), once the list is up.
set_interval() {
  wait_for "Node 1:"
  keys M-s
  wait_for "Korvane/2 Settings"
  keys Tab End BSpace BSpace BSpace BSpace BSpace BSpace
  keys -l "$1"
  keys Enter
  wait_gone "Korvane/2 Settings"
}
