# --mqtt while the listener holds more than 1100 /events streams: the broker
# connection then gets a descriptor beyond what select() can watch (1024), and
# the exporter still connects, publishes every node, and does so again after
# the broker restarts.
. "$(dirname "$0")/lib.sh"
need /usr/sbin/mosquitto
need mosquitto_sub

streams=1100
# The streams here and in the exporter, with room for the rest.
wanted=$((streams + 512))
hard=$(ulimit -Hn)
if [ "$hard" != unlimited ] && [ "$hard" -lt "$wanted" ]; then
  ulimit -Hn "$wanted" 2>/dev/null || fail "the hard descriptor limit is $hard; the test needs $wanted"
fi
ulimit -Sn "$(ulimit -Hn)"

usernet=$FEED_DIR/usernet.dat
make_usernet "$usernet"
port=$(free_port)
plain_broker_conf
retained() { mqtt_retained 'bbs/crowd/#'; }
has_all() { mqtt_has_every_node bbs/crowd; }

# The exporter's descriptor for its connection to the broker, empty when it
# has none.
broker_descriptor() {
  /usr/bin/python3 - "$1" "$port" <<'PY'
import os, sys
pid, port = sys.argv[1], int(sys.argv[2])
inodes = set()
for name in ("tcp", "tcp6"):
    try:
        lines = open(f"/proc/{pid}/net/{name}").read().splitlines()[1:]
    except OSError:
        continue
    for line in lines:
        fields = line.split()
        if int(fields[2].rsplit(":", 1)[1], 16) == port and fields[3] == "01":  # established
            inodes.add(fields[9])
for fd in os.listdir(f"/proc/{pid}/fd"):
    try:
        target = os.readlink(f"/proc/{pid}/fd/{fd}")
    except OSError:
        continue
    if target.startswith("socket:[") and target[8:-1] in inodes:
        print(fd)
        break
PY
}
beyond_select() {
  local fd
  fd=$(broker_descriptor "$1")
  [ -n "$fd" ] && [ "$fd" -ge 1024 ]
}

# The broker is down at first, so that the connect comes once the crowd is in.
"$KORVANE2_EXPORT" --interval 500 --listen 127.0.0.1:0 --mqtt "mqtt://127.0.0.1:$port/bbs/crowd" \
  "$usernet" 2>"$FEED_DIR/export.err" &
exporter=$!
started $exporter
wait_for 20 has_port "$FEED_DIR/export.err" || fail "the exporter did not say its port"
http=$(export_port "$FEED_DIR/export.err")

# The crowd: streams held open and read, until this test ends.
/usr/bin/python3 - "$http" "$streams" "$FEED_DIR/crowd.ready" >"$FEED_DIR/crowd.log" 2>&1 <<'PY' &
import selectors, signal, socket, sys
port, count, ready = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
selector = selectors.DefaultSelector()
seen = {}
for _ in range(count):
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    sock.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    sock.setblocking(False)
    selector.register(sock, selectors.EVENT_READ)
    seen[sock] = b""
answered = set()
while True:
    for key, _ in selector.select(timeout=1):
        sock = key.fileobj
        try:
            chunk = sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            continue
        if not chunk:
            print("a stream ended", flush=True)
            sys.exit(1)
        if sock not in answered:
            seen[sock] += chunk
            if seen[sock].startswith(b"HTTP/1.1 200"):
                answered.add(sock)
                if len(answered) == count:
                    open(ready, "w").close()
PY
crowd=$!
started $crowd
crowd_in() { [ -e "$FEED_DIR/crowd.ready" ] || { kill -0 "$crowd" 2>/dev/null || fail "the crowd ended: $(cat "$FEED_DIR/crowd.log")"; false; }; }
wait_for 120 crowd_in || fail "the $streams streams were not all answered"
held=$(ls "/proc/$exporter/fd" | wc -l)
[ "$held" -gt "$streams" ] || fail "the exporter holds only $held descriptors"

start_broker
wait_for 60 has_all || fail "nothing published with $held descriptors held: $(retained)"
beyond_select "$exporter" || fail "the broker connection's descriptor is $(broker_descriptor "$exporter"), not beyond 1023"

# A restart of the broker (nothing retained): a new connection, again beyond
# select()'s reach, publishes every node again.
kill -TERM "$broker"
wait "$broker" 2>/dev/null || true
start_broker
wait_for 60 has_all || fail "not published again after the broker restarted: $(retained)"
beyond_select "$exporter" || fail "after the restart the descriptor is $(broker_descriptor "$exporter")"
kill -0 "$crowd" || fail "the crowd ended: $(cat "$FEED_DIR/crowd.log")"

kill -TERM "$exporter"
wait "$exporter" || fail "exporter ended with $? on SIGTERM"
offline() { retained | grep -qx 'bbs/crowd/status offline'; }
wait_for 20 offline || fail "no offline after SIGTERM"
echo PASS
