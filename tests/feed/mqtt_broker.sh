# --mqtt against a real mosquitto: every node's retained message, a change
# made by usernet-sim within two intervals, "offline" once the exporter is
# killed, and everything published again after the broker is restarted.
. "$(dirname "$0")/lib.sh"
need /usr/sbin/mosquitto
need mosquitto_sub

usernet=$FEED_DIR/usernet.dat
make_usernet "$usernet"
port=$(free_port)
plain_broker_conf


retained() { mqtt_retained 'bbs/host1/#'; }
has_all() { mqtt_has_every_node bbs/host1 ',"status_text":"Paging SysOp"'; }

start_broker
interval=1000
"$KORVANE2_EXPORT" --interval $interval --mqtt "mqtt://127.0.0.1:$port/bbs/host1" "$usernet" \
  2>"$FEED_DIR/export.err" &
exporter=$!
started $exporter
wait_for 30 has_all || fail "not every node retained: $(retained)"
retained | grep -q '^bbs/host1/node/1 {"node":1,"status":"A","status_text":"Available (Chat)","name":"ANN LEE","city":"OSLO"' ||
  fail "node 1: $(retained)"

# A change: subscribed first, then set; it must come within two intervals.
mosquitto_sub -h 127.0.0.1 -p "$port" -t 'bbs/host1/node/3' >"$FEED_DIR/node3.log" 2>&1 &
sub=$!
started $sub
wait_for 10 grep -q '"node":3' "$FEED_DIR/node3.log" || fail "no retained node 3"
"$USERNET_SIM" set "$usernet" --node 3 --status T --name "NEW CALLER" >/dev/null
changed() { grep -q '"node":3,"status":"T","status_text":"File Transfer","name":"NEW CALLER"' "$FEED_DIR/node3.log"; }
deadline=$((SECONDS + 2 * interval / 1000 + 1))
until changed; do
  [ "$SECONDS" -le "$deadline" ] || fail "change not published within two intervals: $(cat "$FEED_DIR/node3.log")"
  sleep 0.05
done

# Killed: the broker sends the last will.
kill -KILL "$exporter"
wait "$exporter" 2>/dev/null || true
offline() { retained | grep -qx 'bbs/host1/status offline'; }
wait_for 20 offline || fail "no offline after the kill: $(retained)"

# A broker that goes away and comes back (with nothing retained, as after a
# restart without persistence) gets every node again.
"$KORVANE2_EXPORT" --interval 200 --mqtt "mqtt://127.0.0.1:$port/bbs/host1" "$usernet" \
  2>"$FEED_DIR/export2.err" &
exporter=$!
started $exporter
wait_for 30 has_all || fail "second exporter did not publish"
kill -TERM "$broker"
wait "$broker" 2>/dev/null || true
"$USERNET_SIM" set "$usernet" --node 1 --status D --name "WHILE AWAY" >/dev/null
sleep 0.5
start_broker
back() { has_all && retained | grep -q '^bbs/host1/node/1 {"node":1,"status":"D".*"name":"WHILE AWAY"'; }
wait_for 60 back || fail "not republished after the broker came back: $(retained)"

# A clean stop says offline itself.
kill -TERM "$exporter"
wait "$exporter" || fail "exporter ended with $? on SIGTERM"
wait_for 20 offline || fail "no offline after SIGTERM"
echo PASS
