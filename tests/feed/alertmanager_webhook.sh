# The paging alert from the exporter to a webhook: a real Prometheus with our
# rules scrapes the exporter and sends to a real Alertmanager with
# docs/prometheus/alertmanager.yml, which delivers the alert for the paging
# node to a receiver this test runs, all on 127.0.0.1.
. "$(dirname "$0")/lib.sh"
need prometheus
need prometheus-alertmanager
need amtool
need curl
need jq
docs=$(cd "$(dirname "$0")/../.." && pwd)/docs/prometheus

usernet=$FEED_DIR/usernet.dat
make_usernet "$usernet"
"$KORVANE2_EXPORT" --interval 200 --listen 127.0.0.1:0 "$usernet" 2>"$FEED_DIR/export.err" &
started $!
wait_for 20 has_port "$FEED_DIR/export.err" || fail "exporter did not listen"
eport=$(export_port "$FEED_DIR/export.err")

# The receiver keeps every POST's body, one file each.
wport=$(free_port)
mkdir "$FEED_DIR/posts"
/usr/bin/python3 - "$wport" "$FEED_DIR/posts" 2>"$FEED_DIR/receiver.log" <<'PY' &
import http.server, os, sys
port, folder = int(sys.argv[1]), sys.argv[2]
class Handler(http.server.BaseHTTPRequestHandler):
    count = 0
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        Handler.count += 1
        name = os.path.join(folder, f"{Handler.count:04d}")
        with open(name + ".tmp", "wb") as f:
            f.write(self.path.encode() + b"\n" + body)
        os.rename(name + ".tmp", name)
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
http.server.HTTPServer(("127.0.0.1", port), Handler).serve_forever()
PY
started $!
wait_for 20 listening "$wport" || fail "receiver did not start"

# The example as it is, with its receiver's address on this test's port.
sed "s|http://127.0.0.1:9095/|http://127.0.0.1:$wport/|" "$docs/alertmanager.yml" \
  >"$FEED_DIR/alertmanager.yml"
amtool check-config "$FEED_DIR/alertmanager.yml" >"$FEED_DIR/amtool.log" 2>&1 ||
  fail "amtool check-config: $(cat "$FEED_DIR/amtool.log")"
aport=$(free_port)
# No cluster: it would listen on every address.
prometheus-alertmanager --config.file="$FEED_DIR/alertmanager.yml" \
  --storage.path="$FEED_DIR/am" --web.listen-address="127.0.0.1:$aport" \
  --cluster.listen-address= 2>"$FEED_DIR/alertmanager.log" &
started $!
wait_for 30 listening "$aport" || fail "alertmanager did not start"

pport=$(free_port)
cat >"$FEED_DIR/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $docs/korvane2.rules.yml
alerting:
  alertmanagers:
    - static_configs:
        - targets: ["127.0.0.1:$aport"]
scrape_configs:
  - job_name: korvane2
    static_configs:
      - targets: ["127.0.0.1:$eport"]
YML
prometheus --config.file="$FEED_DIR/prometheus.yml" --storage.tsdb.path="$FEED_DIR/tsdb" \
  --web.listen-address="127.0.0.1:$pport" 2>"$FEED_DIR/prometheus.log" &
started $!
wait_for 30 listening "$pport" || fail "prometheus did not start"

delivered() {
  local f
  for f in "$FEED_DIR"/posts/[0-9]*; do
    [ -f "$f" ] || continue
    [ "$(head -n 1 "$f")" = /korvane2/page ] || continue
    tail -n +2 "$f" | jq -e '.status == "firing" and (.alerts[] | select(.labels.alertname ==
      "Korvane2NodePagingSysop" and .labels.node == "2" and .labels.severity == "page"))' \
      >/dev/null && return 0
  done
  return 1
}
wait_for 120 delivered || fail "no page at the webhook: $(ls "$FEED_DIR/posts"); $(curl -s "http://127.0.0.1:$aport/api/v2/alerts")"

# The node stops paging: the page is resolved at the same receiver.
"$USERNET_SIM" set "$usernet" --node 2 --status C >/dev/null
resolved() {
  local f
  for f in "$FEED_DIR"/posts/[0-9]*; do
    [ -f "$f" ] || continue
    [ "$(head -n 1 "$f")" = /korvane2/page ] || continue
    tail -n +2 "$f" | jq -e '.status == "resolved" and .groupLabels.node == "2"' >/dev/null &&
      return 0
  done
  return 1
}
wait_for 240 resolved || fail "the page was not resolved at the webhook"
echo PASS
