#!/usr/bin/env bash
# Every write reaches a real system logger: rsyslogd started here with its own
# configuration, socket and output file. syslog(3) always writes to /dev/log,
# so the test runs in a private mount namespace whose /dev is this machine's
# with our socket as /dev/log; the machine's /dev is never touched. Both
# korvane2-node and korvane2 (in tmux) log their writes, and a refused write
# is logged as failed.
set -euo pipefail
: "${KORVANE2:?}" "${KORVANE2_NODE:?}" "${USERNET_SIM:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v rsyslogd >/dev/null || fail "rsyslogd is missing (scripts/deps installs rsyslog)"
command -v unshare >/dev/null || fail "unshare is missing"

# The namespace: a /dev of our own (the machine's devices, links and mounts
# under it, and our logger's socket as /dev/log), held open by a shell that
# waits until the test ends it; the programs enter it with nsenter.
if [ "${1:-}" = --namespace ]; then
  dir=$2
  mkdir "$dir/dev"
  for entry in /dev/*; do
    name=${entry#/dev/}
    if [ -L "$entry" ]; then
      cp -P "$entry" "$dir/dev/$name"
    elif [ -c "$entry" ] || [ -b "$entry" ]; then
      touch "$dir/dev/$name" && mount --bind "$entry" "$dir/dev/$name"
    elif [ -d "$entry" ]; then
      mkdir "$dir/dev/$name" && mount --rbind "$entry" "$dir/dev/$name"
    fi
  done
  rm -f "$dir/dev/log"
  cat > "$dir/rsyslog.conf" <<CONF
global(workDirectory="$dir")
module(load="imuxsock" SysSock.Name="$dir/dev/log")
*.* action(type="omfile" file="$dir/messages")
CONF
  sleeper=
  rsyslogd -n -f "$dir/rsyslog.conf" -i "$dir/rsyslogd.pid" &
  logger=$!
  trap 'kill "$logger" "$sleeper" 2>/dev/null; wait "$logger"; exit 0' TERM
  for _ in $(seq 200); do [ -S "$dir/dev/log" ] && break; sleep 0.05; done
  [ -S "$dir/dev/log" ] || fail "rsyslogd made no socket"
  mount --rbind "$dir/dev" /dev
  touch "$dir/ready"
  sleep 600 &
  sleeper=$!
  wait "$sleeper" || true
  kill "$logger" 2>/dev/null
  exit 0
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane2-syslog.XXXXXX")
PANE_DIR=$dir
source "$(dirname "$0")/../support/tmux.sh"
unshare -m --propagation private bash "$0" --namespace "$dir" &
ns_pid=$!
cleanup() {
  pane_stop
  kill "$ns_pid" 2>/dev/null && wait "$ns_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 200); do [ -e "$dir/ready" ] && break; sleep 0.05; done
[ -e "$dir/ready" ] || fail "the namespace with its logger did not start"
inside() { nsenter -t "$ns_pid" -m --wd="$dir" -- "$@"; }

# wait_line PATTERN: until the logger has written a line matching it.
wait_line() {
  for _ in $(seq 200); do
    grep -qE -- "$1" "$dir/messages" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no log line like: $1 (log: $(cat "$dir/messages" 2>/dev/null))"
}

file=$dir/usernet.dat
"$USERNET_SIM" create "$file" --nodes 3 >/dev/null
"$USERNET_SIM" set "$file" --node 2 --status D --name "ANN LEE" --message "hello" --time 00:00:01
user=$(id -un) uid=$(id -u)

inside "$KORVANE2_NODE" "$file" --node 2 --message "Gr$(printf '\303\274')n" >/dev/null 2>"$dir/node.err"
# The system log is there: nothing to say about where the write is recorded.
[ ! -s "$dir/node.err" ] || fail "korvane2-node with a system log said: $(cat "$dir/node.err")"
wait_line "korvane2-node\[[0-9]+\]: action on node 2 of \"$file\" by $user \(uid $uid\): written; status \"D\" -> \"M\", message \"hello\" -> \"Grün\", last_update [0-9]+ -> [0-9]+$"

# A refused write: the record held past the wait.
"$USERNET_SIM" lock "$file" --node 3 --seconds 12 >"$dir/lock.out" &
holder=$!
for _ in $(seq 200); do grep -q . "$dir/lock.out" && break; sleep 0.05; done
status=0
inside "$KORVANE2_NODE" "$file" --node 3 --offline 2>/dev/null || status=$?
[ "$status" = 4 ] || fail "locked record: exit status $status"
wait "$holder"
wait_line "korvane2-node\[[0-9]+\]: action on node 3 of \"$file\" by $user \(uid $uid\): failed, the record stayed locked by another process, nothing written; the record could not be read$"

# A write refused before it is tried gets its line too.
status=0
inside "$KORVANE2_NODE" "$file" --node 9 --offline 2>/dev/null || status=$?
[ "$status" = 3 ] || fail "no such node: exit status $status"
wait_line "korvane2-node\[[0-9]+\]: action on node 9 of \"$file\" by $user \(uid $uid\): failed, no node 9 \(the file has 3\), nothing written; the record was not read$"

# The monitor, in a real terminal, its process in the namespace.
cd "$dir"
"$USERNET_SIM" settings "$dir/korvane2.ini" --usernet "$file" --interval 100 --priority 0 \
  --x 0 --y 32 --cx 474 --cy 340
pane_start 80 25 "nsenter -t $ns_pid -m --wd='$dir' -- env TERM=xterm-256color LANG=C.UTF-8 '$KORVANE2'; sleep 600"
wait_for "Node 3:"
keys Down Down
keys r
wait_for "Recycle node 2 (ANN LEE)?"
keys y  # No is the default
wait_for "Node 2: DOS Recycle Pend"
wait_line "korvane2\[[0-9]+\]: action on node 2 of \"$file\" by $user \(uid $uid\): written; status \"M\" -> \"R\""
keys u
wait_for "Put node 2 back as it was before the last write?"
keys y
wait_for "Node 2: Rcvd Brdcst Msg"
wait_line "korvane2\[[0-9]+\]: undo on node 2 of \"$file\" by $user \(uid $uid\): written; status \"R\" -> \"M\""
keys F3
echo "trail to syslog: ok"
