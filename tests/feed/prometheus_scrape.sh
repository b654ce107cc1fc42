# --listen: a real Prometheus scrapes /metrics, answers a query for the
# paging node through its HTTP API and fires the paging alert of our rules;
# a node's status code over time is one series whose values follow the
# changes (every node with series of its own: --metrics-nodes all), and its
# class is one series with 1 for each class it was in, never a 0; promtool
# finds nothing to complain about in the text we serve.
. "$(dirname "$0")/lib.sh"
need prometheus
need promtool
need curl
need jq
rules=$(cd "$(dirname "$0")/../.." && pwd)/docs/prometheus/korvane2.rules.yml

usernet=$FEED_DIR/usernet.dat
make_usernet "$usernet"
"$KORVANE2_EXPORT" --interval 200 --metrics-nodes all --listen 127.0.0.1:0 "$usernet" 2>"$FEED_DIR/export.err" &
started $!
wait_for 20 has_port "$FEED_DIR/export.err" || fail "exporter did not listen"
eport=$(export_port "$FEED_DIR/export.err")

curl -sf "http://127.0.0.1:$eport/metrics" >"$FEED_DIR/metrics.txt" || fail "no /metrics"
promtool check metrics <"$FEED_DIR/metrics.txt" >"$FEED_DIR/promtool.log" 2>&1 ||
  fail "promtool check metrics: $(cat "$FEED_DIR/promtool.log")"
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$eport/nothing")" = 404 ] || fail "not 404"

prometheus_config "$FEED_DIR/prometheus.yml" "$rules" <<YML
  - job_name: korvane2
    static_configs:
      - targets: ["127.0.0.1:$eport"]
YML
start_prometheus "$FEED_DIR/prometheus.yml"
paging_node() {
  curl -sf --get "$api/query" --data-urlencode 'query=korvane2_node_status_code == 80' |
    jq -r '.data.result[].metric.node' 2>/dev/null | grep -qx 2
}
wait_for 60 paging_node || fail "no answer for the paging node: $(curl -s --get "$api/query" --data-urlencode 'query=korvane2_node_status_code')"
firing() {
  curl -sf "$api/alerts" | jq -e '.data.alerts[] | select(.labels.alertname == "Korvane2NodePagingSysop" and .labels.node == "2" and .state == "firing")' >/dev/null
}
wait_for 60 firing || fail "paging alert not firing: $(curl -s "$api/alerts")"

# Node 2 goes from P (80) to T (84) and to A (65): one series, three values.
"$USERNET_SIM" set "$usernet" --node 2 --status T >/dev/null
shows() {
  curl -sf --get "$api/query" --data-urlencode 'query=korvane2_node_status_code{node="2"}' |
    jq -r '.data.result[].value[1]' 2>/dev/null | grep -qx "$1"
}
wait_for 60 shows 84 || fail "node 2 not shown as T"
"$USERNET_SIM" set "$usernet" --node 2 --status A >/dev/null
wait_for 60 shows 65 || fail "node 2 not shown as A"
over_time() {
  curl -sf --get "$api/query" --data-urlencode 'query=korvane2_node_status_code{node="2"}[10m]' >"$FEED_DIR/range.json" &&
    [ "$(jq '.data.result | length' "$FEED_DIR/range.json")" = 1 ] &&
    [ "$(jq -r '[.data.result[0].values[][1]] | unique | sort | join(" ")' "$FEED_DIR/range.json")" = "65 80 84" ]
}
over_time || fail "node 2 over time: $(cat "$FEED_DIR/range.json")"
# Its class: needs_sysop, caller_on_line, free, each a series of 1s, one now.
classes=$(curl -sf --get "$api/query" --data-urlencode 'query=count_over_time(korvane2_node_class{node="2"}[10m])' |
  jq -r '[.data.result[].metric.class] | sort | join(" ")')
[ "$classes" = "caller_on_line free needs_sysop" ] || fail "node 2's class series: $classes"
values=$(curl -sf --get "$api/query" --data-urlencode 'query=korvane2_node_class{node="2"}[10m]' |
  jq -r '[.data.result[].values[][1]] | unique | join(" ")')
[ "$values" = 1 ] || fail "node 2's class series hold $values, not only 1"
now=$(curl -sf --get "$api/query" --data-urlencode 'query=korvane2_node_class{node="2"}' |
  jq -r '[.data.result[].metric.class] | join(" ")')
[ "$now" = free ] || fail "node 2's class now: $now"

# A caller whose record is 31 minutes old is probably hung; one 29 minutes
# old is not.
"$USERNET_SIM" set "$usernet" --node 3 --status D --time "$(date -d '-31 min' +%H:%M:%S)" >/dev/null
"$USERNET_SIM" set "$usernet" --node 1 --status D --time "$(date -d '-29 min' +%H:%M:%S)" >/dev/null
hung_in_metrics() {
  curl -sf "http://127.0.0.1:$eport/metrics" >"$FEED_DIR/metrics.txt" &&
    grep -qx 'korvane2_node_class{node="3",class="probably_hung"} 1' "$FEED_DIR/metrics.txt" &&
    grep -qx 'korvane2_node_class{node="1",class="caller_on_line"} 1' "$FEED_DIR/metrics.txt"
}
wait_for 30 hung_in_metrics || fail "node 3 not probably hung: $(grep node_class "$FEED_DIR/metrics.txt")"

health=$(curl -sf "$api/targets" | jq -r '.data.activeTargets[0].health')
[ "$health" = up ] || fail "target health $health"
echo PASS
