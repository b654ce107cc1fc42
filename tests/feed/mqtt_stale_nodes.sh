# Retained node topics beyond the node count are cleared on every connect:
# after the file shrank while the broker was away (the broker keeps its
# retained messages across its restart), and after the exporter restarts on a
# smaller file. Topics under the prefix that are not node numbers stay.
. "$(dirname "$0")/lib.sh"
need /usr/sbin/mosquitto
need mosquitto_sub
need mosquitto_pub

usernet=$FEED_DIR/usernet.dat
"$USERNET_SIM" create "$usernet" --nodes 8 >/dev/null
port=$(free_port)
cat >"$FEED_DIR/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
user $(id -un)
persistence true
persistence_location $FEED_DIR/
CONF
# The node numbers retained under bbs/s/node/, one line, ascending.
retained_nodes() {
  mqtt_retained 'bbs/s/node/+' | sed -n 's|^bbs/s/node/\([0-9]*\) .*|\1|p' | sort -n | tr '\n' ' '
}
nodes_are() { [ "$(retained_nodes)" = "$1" ]; }
start_exporter() {
  "$KORVANE2_EXPORT" --interval 200 --mqtt "mqtt://127.0.0.1:$port/bbs/s" "$usernet" \
    2>>"$FEED_DIR/export.err" &
  exporter=$!
  started $exporter
}

start_broker
mosquitto_pub -h 127.0.0.1 -p "$port" -t bbs/s/node/x -r -m keep
mosquitto_pub -h 127.0.0.1 -p "$port" -t bbs/s/other -r -m keep
start_exporter
wait_for 30 nodes_are "1 2 3 4 5 6 7 8 " || fail "8 nodes not retained: $(retained_nodes)"

# Shrunk to 2 while the broker is away.
kill -TERM "$broker"
wait "$broker" 2>/dev/null || true
"$USERNET_SIM" create "$FEED_DIR/small.dat" --nodes 2 >/dev/null
mv "$FEED_DIR/small.dat" "$usernet"
sleep 1 # a few passes see the smaller file while nothing can be published
start_broker
wait_for 40 nodes_are "1 2 " || fail "after the shrink: $(retained_nodes)"

# A restart on a file of 1 node.
kill -TERM "$exporter"
wait "$exporter" || fail "exporter ended with $? on SIGTERM"
"$USERNET_SIM" create "$FEED_DIR/one.dat" --nodes 1 >/dev/null
mv "$FEED_DIR/one.dat" "$usernet"
start_exporter
wait_for 30 nodes_are "1 " || fail "after the restart: $(retained_nodes)"

others=$(mqtt_retained 'bbs/s/#' | grep -c ' keep$' || true)
[ "$others" = 2 ] || fail "topics that are not nodes were touched ($others left)"
echo PASS
