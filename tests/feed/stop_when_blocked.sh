# A stop signal ends korvane2-status --follow and korvane2-export whatever
# their output does: standard output and standard error pipes that nobody
# reads and that are full, under a flood of bad requests to the listener,
# which keeps answering. A write to /dev/full is said and ends --follow with 1.
. "$(dirname "$0")/lib.sh"
need curl

# full_pipe NAME: a named pipe kept open here for reading, never read, and
# filled up, so that the next write to it blocks.
full_pipe() {
  mkfifo "$FEED_DIR/$1"
  /usr/bin/python3 - "$FEED_DIR/$1" <<'PY'
import os, sys
path = sys.argv[1]
keep = os.open(path, os.O_RDONLY | os.O_NONBLOCK)  # the reader that never reads
w = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
os.set_blocking(keep, True)
try:
    while True:
        os.write(w, b"x" * 4096)
except BlockingIOError:
    pass
# Hand the descriptors on: a holder process keeps the pipe full and open.
pid = os.fork()
if pid == 0:
    os.setsid()
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    import signal, time
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    while True:
        time.sleep(3600)
print(pid, flush=True)
PY
}

# ends PID: the process is gone within 10 seconds of the signal.
gone() { ! kill -0 "$1" 2>/dev/null; }

usernet=$FEED_DIR/usernet.dat
"$USERNET_SIM" create "$usernet" --nodes 2000 >/dev/null # more than a pipe holds

# korvane2-status --follow into full pipes.
started "$(full_pipe out.fifo)"
started "$(full_pipe err.fifo)"
"$KORVANE2_STATUS" --follow --interval 50 "$usernet" >"$FEED_DIR/out.fifo" 2>"$FEED_DIR/err.fifo" &
follow=$!
started $follow
sleep 1 # it is blocked on the pipe by now
kill -0 "$follow" || fail "--follow ended before the signal"
kill -TERM "$follow"
wait_for 10 gone "$follow" || fail "--follow did not end on SIGTERM behind a full pipe"
set +e
wait "$follow"
rc=$?
set -e
[ "$rc" = 0 ] || fail "--follow ended with $rc on SIGTERM"

# And SIGINT the same way.
"$KORVANE2_STATUS" --follow --interval 50 "$usernet" >"$FEED_DIR/out.fifo" 2>"$FEED_DIR/err.fifo" &
follow=$!
started $follow
sleep 1
kill -INT "$follow"
wait_for 10 gone "$follow" || fail "--follow did not end on SIGINT behind a full pipe"

# /dev/full: said, and status 1.
set +e
"$KORVANE2_STATUS" --follow "$usernet" >/dev/full 2>"$FEED_DIR/full.err"
rc=$?
set -e
[ "$rc" = 1 ] || fail "--follow into /dev/full ended with $rc"
grep -qx 'korvane2-status: cannot write to standard output: No space left on device' \
  "$FEED_DIR/full.err" || fail "no message for /dev/full: $(cat "$FEED_DIR/full.err")"

# korvane2-export with its standard error full, under a flood of bad requests.
started "$(full_pipe export.fifo)"
port=$(free_port)
"$KORVANE2_EXPORT" --interval 100 --listen "$port" "$usernet" 2>"$FEED_DIR/export.fifo" &
exporter=$!
started $exporter
wait_for 20 listening "$port" || fail "the exporter did not listen"
/usr/bin/python3 - "$port" <<'PY' &
import socket, sys, time
port = int(sys.argv[1])
end = time.time() + 4
while time.time() < end:
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET / HTTP/9.9\r\n\r\n")  # refused by the listener, which logs it
    s.settimeout(5)
    try:
        s.recv(100)
    except OSError:
        pass
    s.close()
PY
flood=$!
started $flood
sleep 1
scraped() { local m; m=$(curl -sf -m 5 "http://127.0.0.1:$port/metrics") && grep -qx 'korvane2_nodes 2000' <<<"$m"; }
wait_for 20 scraped || fail "no answer to a scrape while standard error was full"
wait "$flood" || true
scraped || fail "no answer to a scrape after the flood"
kill -TERM "$exporter"
wait_for 10 gone "$exporter" || fail "the exporter did not end on SIGTERM with its standard error full"
set +e
wait "$exporter"
rc=$?
set -e
[ "$rc" = 0 ] || fail "the exporter ended with $rc on SIGTERM"
echo PASS
