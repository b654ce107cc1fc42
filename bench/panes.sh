# Helpers to run a program in a pane of a private tmux server and type into
# korvane2's dialogs there; sourced by bench/run and bench/profile-idle, which
# set tmux_socket, cols and rows first.
tm() { tmux -f /dev/null -L "$tmux_socket" "$@"; }
pane_start() {  # session dir command...: the pane's process id
  local session=$1 dir=$2
  shift 2
  tm new-session -d -s "$session" -x $cols -y $rows -c "$dir" "exec $*"
  tm list-panes -t "$session" -F '#{pane_pid}'
}
pane_wait() {  # session text [seconds]: until the pane shows text (or not, with !text)
  local session=$1 text=$2 left=$((${3:-10} * 10))
  while [ $left -gt 0 ]; do
    if [ "${text:0:1}" = "!" ]; then
      tm capture-pane -p -t "$session" | grep -qF -- "${text:1}" || return 0
    else
      tm capture-pane -p -t "$session" | grep -qF -- "$text" && return 0
    fi
    sleep 0.1
    left=$((left - 1))
  done
  echo "bench/run: $session never showed '$text'" >&2
  return 1
}
set_interval() {  # session ms: through the Settings dialog (Alt+S, the second field, OK)
  local session=$1 ms=$2
  pane_wait "$session" "Node 1:" || return 1
  tm send-keys -t "$session" M-s
  pane_wait "$session" "Korvane/2 Settings" || return 1
  tm send-keys -t "$session" Tab End BSpace BSpace BSpace BSpace BSpace BSpace
  tm send-keys -t "$session" -l "$ms"
  tm send-keys -t "$session" Enter
  pane_wait "$session" "!Korvane/2 Settings"
}
# schedstat ns, syscr, voluntary context switches of a process.
proc_sample() {
  echo "$(awk '{ print $1 }' "/proc/$1/schedstat") $(awk '/^syscr:/ { print $2 }' "/proc/$1/io")" \
    "$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status")"
}
