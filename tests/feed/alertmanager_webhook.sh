# The paging alert end to end, as a sysop sets it up from the README: a real
# Prometheus with the README's scrape job (its interval, the host label, the
# token) and our rules scrapes the exporter and sends to a real Alertmanager
# with docs/prometheus/alertmanager.yml as it stands, which delivers the page
# for the paging node, and then its end, to a receiver this test runs; all on
# 127.0.0.1. How long each took is printed (docs/performance.md keeps the
# figures); the deadlines are only there to end a test that would not pass.
. "$(dirname "$0")/lib.sh"
need prometheus
need prometheus-alertmanager
need amtool
need curl
need jq
docs=$(cd "$(dirname "$0")/../.." && pwd)/docs/prometheus

usernet=$FEED_DIR/usernet.dat
"$USERNET_SIM" create "$usernet" --nodes 3 >/dev/null
"$USERNET_SIM" set "$usernet" --node 1 --status D --name "ANN LEE" >/dev/null
token=$FEED_DIR/token
(umask 077 && head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$token")
"$KORVANE2_EXPORT" --interval 200 --listen 127.0.0.1:0 --listen-token-file "$token" "$usernet" \
  2>"$FEED_DIR/export.err" &
started $!
wait_for 20 has_port "$FEED_DIR/export.err" || fail "exporter did not listen"
eport=$(export_port "$FEED_DIR/export.err")

start_webhook_receiver "$FEED_DIR/posts"
# The example as it is, with its receiver's address on this test's port.
sed "s|http://127.0.0.1:9095/|http://127.0.0.1:$wport/|" "$docs/alertmanager.yml" \
  >"$FEED_DIR/alertmanager.yml"
amtool check-config "$FEED_DIR/alertmanager.yml" >"$FEED_DIR/amtool.log" 2>&1 ||
  fail "amtool check-config: $(cat "$FEED_DIR/amtool.log")"
start_alertmanager "$FEED_DIR/alertmanager.yml"

prometheus_from_readme "$FEED_DIR/prometheus.yml" "$docs/korvane2.rules.yml" "127.0.0.1:$aport" \
  "$token" "127.0.0.1:$eport"
start_prometheus "$FEED_DIR/prometheus.yml"
scraped() {
  curl -sf --get "$api/query" --data-urlencode 'query=korvane2_nodes{host="127.0.0.1"}' |
    jq -e '.data.result | length == 1' >/dev/null
}
wait_for 120 scraped || fail "prometheus did not scrape the exporter: $(curl -s "$api/targets")"

# The posts to PATH whose body passes the jq test: their arrival times.
arrivals() {
  local f
  for f in "$FEED_DIR"/posts/[0-9]*; do
    [ -f "$f" ] || continue
    [ "$(head -n 1 "$f")" = "$1" ] || continue
    tail -n +3 "$f" | jq -e "$2" >/dev/null && sed -n 2p "$f"
  done
}
paged() {
  arrivals /korvane2/page '.status == "firing" and (.alerts[] | select(.labels.alertname ==
    "Korvane2NodePagingSysop" and .labels.node == "2" and .labels.host == "127.0.0.1" and
    .labels.severity == "page" and .annotations.summary == "Node 2 on 127.0.0.1 is paging the sysop"))' |
    grep -q .
}
resolved() {
  arrivals /korvane2/page '.status == "resolved" and .groupLabels.node == "2"' | grep -q .
}

began=$(date +%s.%N)
"$USERNET_SIM" set "$usernet" --node 2 --status P --name "JOHN SMITH" >/dev/null
wait_for 240 paged || fail "no page at the webhook: $(ls "$FEED_DIR/posts"); $(curl -s "http://127.0.0.1:$aport/api/v2/alerts")"
paged_at=$(arrivals /korvane2/page '.status == "firing"' | sort -n | head -n 1)

# The node stops paging (the sysop answers): the page is resolved at the same receiver.
ended=$(date +%s.%N)
"$USERNET_SIM" set "$usernet" --node 2 --status C >/dev/null
wait_for 240 resolved || fail "the page was not resolved at the webhook"
resolved_at=$(arrivals /korvane2/page '.status == "resolved"' | sort -n | head -n 1)
# A node without a page sent nothing.
[ -z "$(arrivals /korvane2/page '.alerts[] | select(.labels.node != "2")')" ] ||
  fail "a page for another node"
awk -v b="$began" -v p="$paged_at" -v e="$ended" -v r="$resolved_at" \
  'BEGIN { printf "page to webhook: %.1f s; its end to webhook: %.1f s\n", p - b, r - e }'
echo PASS
