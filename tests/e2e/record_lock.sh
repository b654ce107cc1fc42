#!/usr/bin/env bash
# While another process holds node 3's record, OK gives the lock message and
# leaves the dialog open; once the holder is gone, OK writes the record.
# During the ten-second wait a line says what the monitor waits for, the list
# keeps being polled, and a SIGTSTP with its SIGCONT both taken meanwhile
# leave it running afterwards.
# Opening the dialog while a node holds the record is in node_edit_held.sh.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 4 >/dev/null
write_settings "$file" --interval 250 --priority 0
start 80 25
wait_for "Node 4:"
keys Down Down Down Enter
wait_for "Korvane/2 Node Edit"
# The node takes its lock while the dialog is open (opening it waits for one
# that holds the record).
"$USERNET_SIM" lock "$file" --node 3 --seconds 30 > "$E2E_DIR/lock.out" &
holder=$!
for _ in $(seq 100); do grep -q . "$E2E_DIR/lock.out" && break; sleep 0.05; done
grep -q . "$E2E_DIR/lock.out" || fail "the lock holder did not start"
cp "$file" "$E2E_DIR/before.dat"

keys -l "locked out"
keys Enter
wait_for "Waiting for node 3's lock: " 5
pid=$(korvane_pid)
signal_taken() {  # signal_taken SIGNAL: sent, and its handler has run
  local bit=$(( 1 << ($(kill -l "$1") - 1) )) i mask word
  kill -s "$1" "$pid"
  for ((i = 0; i < 200; i++)); do
    mask=0
    for word in $(awk '/^(SigPnd|ShdPnd):/ {print $2}' "/proc/$pid/status"); do
      mask=$(( mask | 0x$word ))
    done
    (( (mask & bit) == 0 )) && return 0
    sleep 0.01
  done
  fail "$1 stayed pending"
}
signal_taken TSTP
signal_taken CONT
wait_for "Unable to set file lock." 15
on_screen "Waiting for node 3's lock" && fail "the waiting line stayed after the wait"
[ "$(ps -o state= -p "$pid")" != T ] || fail "stopped after the wait, though SIGCONT came"
wait_for "This node is being updated."
cmp -s "$file" "$E2E_DIR/before.dat" || fail "the file changed while the record was locked"
keys Enter
wait_gone "Unable to set file lock."
on_screen "Korvane/2 Node Edit" || fail "the dialog closed after the lock failure"
kill "$holder"; wait "$holder" 2>/dev/null || true
keys Enter
wait_gone "Korvane/2 Node Edit"
wait_for "Node 3: NoCaller (clear), LOCKED OUT"

# An action's read waits for the same lock with the list in view: the list
# goes on being polled meanwhile, so a node's new state shows within the wait.
"$USERNET_SIM" lock "$file" --node 3 --seconds 30 > "$E2E_DIR/lock2.out" &
holder=$!
for _ in $(seq 100); do grep -q . "$E2E_DIR/lock2.out" && break; sleep 0.05; done
grep -q . "$E2E_DIR/lock2.out" || fail "the second lock holder did not start"
keys x
wait_for "Waiting for node 3's lock: " 5
"$USERNET_SIM" set "$file" --node 1 --status D --name "DURING WAIT" >/dev/null
wait_for "Node 1: In DOOR, DURING WAIT" 8
on_screen "Waiting for node 3's lock: " || fail "node 1's line came in only after the wait"
wait_for "Unable to set file lock." 15
keys Enter
wait_gone "Unable to set file lock."
kill "$holder"; wait "$holder" 2>/dev/null || true
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "record lock: ok"
