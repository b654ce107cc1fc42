#!/usr/bin/env bash
# --scan on a quiet local file at 100 ms, traced: once the first screen is
# there, a quiet stretch of some thirty intervals makes no read of the file
# and no access check (the ticks left judge the callers' looks), and a node's
# write still shows at once.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat
trace=$E2E_DIR/korvane2.trace

"$USERNET_SIM" create "$file" --nodes 250 >/dev/null
"$USERNET_SIM" set "$file" --node 5 --status D --name "FIVE"
"$USERNET_SIM" set "$file" --node 9 --status D --name "NINE"
write_settings "$file" --interval 100 --priority 0
cat > "$E2E_DIR/korvane2-traced" <<WRAP
#!/bin/sh
# Leaks cannot be looked for under ptrace (the asan build).
exec strace -f -qq -o "$trace" -E ASAN_OPTIONS=detect_leaks=0 \
  -e trace=pread64,read,faccessat,faccessat2,access "$KORVANE2" --scan
WRAP
chmod +x "$E2E_DIR/korvane2-traced"
KORVANE2=$E2E_DIR/korvane2-traced
start 132 40
wait_for "Node 9: In DOOR, NINE"
sleep 0.5  # the first ticks, at the interval, until the timer is set anew
before=$(grep -c . "$trace" || true)
sleep 3
quiet=$(tail -n +"$((before + 1))" "$trace")
reads=$(grep -cE 'pread64\(|faccessat2?\(|access\(' <<<"$quiet" || true)
[ "$reads" = 0 ] || fail "a quiet stretch read the file or checked it $reads times:
$quiet"
"$USERNET_SIM" set "$file" --node 12 --status P --name "PAGER" >/dev/null
wait_for "Node 12: Paging SysOp, PAGER"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
