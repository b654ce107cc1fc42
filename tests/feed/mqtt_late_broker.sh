# --mqtt with the broker down at start: the exporter keeps trying and
# publishes once the broker is there; the failed attempts, the connect, the
# loss and the reconnect are each said once in the log.
. "$(dirname "$0")/lib.sh"
need /usr/sbin/mosquitto
need mosquitto_sub

usernet=$FEED_DIR/usernet.dat
make_usernet "$usernet"
port=$(free_port)
plain_broker_conf
paging() {
  mqtt_retained_payload bbs/late/node/2 | grep -q '"status_text":"Paging SysOp"'
}
count() { grep -cxF -- "$1" "$FEED_DIR/export.err" || true; }
gone() { ! kill -0 "$1" 2>/dev/null; }
where="127.0.0.1:$port"

"$KORVANE2_EXPORT" --interval 200 --mqtt "mqtt://$where/bbs/late" "$usernet" \
  2>"$FEED_DIR/export.err" &
exporter=$!
started $exporter
said_unreachable() { [ "$(count "korvane2-export: --mqtt: cannot reach $where: Connection refused (still trying)")" = 1 ]; }
wait_for 20 said_unreachable || fail "no word of the missing broker"
sleep 5 # several attempts fail meanwhile
[ "$(count "korvane2-export: --mqtt: cannot reach $where: Connection refused (still trying)")" = 1 ] ||
  fail "the failed attempts were not said once"

start_broker
wait_for 30 paging || fail "nothing published after the broker started"
[ "$(count "korvane2-export: --mqtt: connected to $where, publishing every node")" = 1 ] ||
  fail "the connect was not said once"

kill -TERM "$broker"
wait_for 20 gone "$broker" || fail "mosquitto did not stop"
wait "$broker" 2>/dev/null || true
lost() { [ "$(count "korvane2-export: --mqtt: lost the connection to $where (reconnecting)")" = 1 ]; }
wait_for 20 lost || fail "the loss was not said"
sleep 2 # attempts fail while the broker is away
start_broker
again() { [ "$(count "korvane2-export: --mqtt: connected to $where, publishing every node")" = 2 ]; }
wait_for 40 again || fail "no reconnect said"
wait_for 30 paging || fail "not published again after the reconnect"
[ "$(count "korvane2-export: --mqtt: lost the connection to $where (reconnecting)")" = 1 ] ||
  fail "the loss was said more than once"
grep -c 'cannot reach' "$FEED_DIR/export.err" | grep -qx 1 || fail "attempts after the loss were reported"

kill -TERM "$exporter"
wait_for 20 gone "$exporter" || fail "the exporter did not end on SIGTERM"
wait "$exporter" || fail "exporter ended with $? on SIGTERM"
echo PASS
