#!/usr/bin/env bash
# korvane2.ini and the usernet file as FIFOs: nothing waits in open(). The
# settings FIFO counts as a file that cannot be read (the first run) and is
# never replaced nor written: every save says it failed, and it is still a
# FIFO at the end; a FIFO at the usernet path cannot be opened (its message,
# then Settings to correct it); korvane2-status and usernet-sim refuse one at
# once.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat

"$USERNET_SIM" create "$file" --nodes 2 >/dev/null
mkfifo "$E2E_DIR/korvane2.ini" "$E2E_DIR/fifo.dat"
start 80 25
wait_for "Korvane/2 Settings"
keys -l "$E2E_DIR/fifo.dat"
keys Enter
wait_for "ERROR Line 768"
on_screen "Unable to open ini file." || fail "no save failure text"
keys Enter
wait_for "ERROR Line 289"
keys Enter
wait_for "Korvane/2 Settings"
keys End
for _ in $(seq 8); do keys BSpace; done   # "fifo.dat"
keys -l "usernet.dat"
keys Enter
wait_for "ERROR Line 768"
keys Enter
wait_for "Node 2: NoCaller (clear)"
keys F3
wait_for "ERROR Line 499"
keys Enter
wait_for "ERROR Line 415"
keys Enter
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
assert_terminal_restored
[ -p "$E2E_DIR/korvane2.ini" ] || fail "the settings FIFO was replaced"

for tool in "$KORVANE2_STATUS $E2E_DIR/fifo.dat" "$USERNET_SIM check $E2E_DIR/fifo.dat" \
            "$USERNET_SIM set $E2E_DIR/fifo.dat --node 1 --status D"; do
  rc=0
  out=$(timeout 5 $tool 2>&1) || rc=$?
  [ "$rc" != 124 ] || fail "waits on a FIFO: $tool"
  [ "$rc" != 0 ] || fail "took a FIFO for a usernet file: $tool"
  grep -q "not a regular file" <<<"$out" || fail "no reason given: $tool: $out"
done
echo "fifo: ok"
