# --mqtt publishes the host's summary, retained, at PREFIX/summary: there
# after the start with the paging node, again after a change of what it
# shows, and not for a change it does not show (a caller's new operation).
. "$(dirname "$0")/lib.sh"
need /usr/sbin/mosquitto
need mosquitto_sub

usernet=$FEED_DIR/usernet.dat
make_usernet "$usernet"
port=$(free_port)
plain_broker_conf
start_broker

retained_summary() { mqtt_retained_payload bbs/host1/summary; }
"$KORVANE2_EXPORT" --interval 200 --mqtt "mqtt://127.0.0.1:$port/bbs/host1" "$usernet" \
  2>"$FEED_DIR/export.err" &
exporter=$!
started $exporter
first() { retained_summary | grep -q '"paging":\[{"node":2,"status_text":"Paging SysOp","name":"JOHN SMITH","city":"DENVER CO","since":'; }
wait_for 30 first || fail "no retained summary with node 2 paging: $(retained_summary)"
summary=$(retained_summary)
grep -q "^{\"host\":\"$(hostname)\",\"nodes\":3,\"classes\":{\"needs_sysop\":1,\"action_pending\":0,\"sysop_busy\":0,\"caller_on_line\":0,\"free\":2," <<<"$summary" ||
  fail "summary: $summary"
grep -q '"readable":true,"problem":null,"last_pass":[0-9]*}$' <<<"$summary" || fail "summary: $summary"

# The summary and node 1 in the order the broker passes them on.
mosquitto_sub -h 127.0.0.1 -p "$port" -t 'bbs/host1/summary' -t 'bbs/host1/node/1' -v \
  >"$FEED_DIR/sub.log" 2>&1 &
sub=$!
started $sub
wait_for 10 grep -q '^bbs/host1/summary ' "$FEED_DIR/sub.log" || fail "no summary to a subscriber"
wait_for 10 grep -q '^bbs/host1/node/1 ' "$FEED_DIR/sub.log" || fail "no node 1 to a subscriber"
"$USERNET_SIM" set "$usernet" --node 1 --status A --name "ANN LEE" --city OSLO --operation "Reading the news" >/dev/null
wait_for 10 grep -q '^bbs/host1/node/1 .*Reading the news' "$FEED_DIR/sub.log" || fail "node 1 did not change"
"$USERNET_SIM" set "$usernet" --node 3 --status X --name "BOB MILLER" >/dev/null
dropped() { grep -q '^bbs/host1/summary .*"drop_pending":\[{"node":3,"status_text":"Drop to DOS NOW!","name":"BOB MILLER"' "$FEED_DIR/sub.log"; }
wait_for 10 dropped || fail "no summary with node 3's drop: $(cat "$FEED_DIR/sub.log")"
# The retained one the subscriber got first and the one for the drop: none
# for node 1's new operation in between.
count=$(grep -c '^bbs/host1/summary ' "$FEED_DIR/sub.log")
[ "$count" -eq 2 ] || fail "$count summaries, not 2: $(cat "$FEED_DIR/sub.log")"
retained_summary | grep -q '"action_pending":1,' || fail "retained summary: $(retained_summary)"

kill -TERM "$exporter"
wait "$exporter" || fail "exporter ended with $? on SIGTERM"
echo PASS
