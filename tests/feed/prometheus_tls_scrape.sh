# --web-config: a real Prometheus scrapes /metrics over TLS, checking the
# certificate openssl made here, with a user and password for basic
# authentication, and answers a query for the paging node.
. "$(dirname "$0")/lib.sh"
need prometheus
need curl
need jq
need openssl

cd "$FEED_DIR"
make_certificate
# The bcrypt test suite's hash of U*U.
cat >web.yml <<'YML'
tls_server_config:
  cert_file: cert.pem
  key_file: key.pem
basic_auth_users:
  prometheus: '$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW'
YML
chmod 600 web.yml
printf 'U*U' >password && chmod 600 password
printf 'U*U*' >wrong && chmod 600 wrong

make_usernet usernet.dat
"$KORVANE2_EXPORT" --interval 200 --listen 127.0.0.1:0 --web-config web.yml usernet.dat \
  2>export.err &
started $!
https_port() {
  sed -n 's|^korvane2-export: serving https://127\.0\.0\.1:\([0-9]*\)/metrics$|\1|p' export.err
}
has_https_port() { [ -n "$(https_port)" ]; }
wait_for 20 has_https_port || fail "exporter did not listen over TLS"
eport=$(https_port)

prometheus_config "$FEED_DIR/prometheus.yml" <<YML
  - job_name: korvane2
    scheme: https
    tls_config:
      ca_file: $FEED_DIR/cert.pem
    basic_auth:
      username: prometheus
      password_file: $FEED_DIR/password
    static_configs:
      - targets: ["127.0.0.1:$eport"]
  - job_name: wrong_password
    scheme: https
    tls_config:
      ca_file: $FEED_DIR/cert.pem
    basic_auth:
      username: prometheus
      password_file: $FEED_DIR/wrong
    static_configs:
      - targets: ["127.0.0.1:$eport"]
YML
start_prometheus "$FEED_DIR/prometheus.yml"

paging_node() {
  curl -sf --get "$api/query" --data-urlencode 'query=korvane2_node_status_info{status="P"} == 1' |
    jq -r '.data.result[].metric.node' 2>/dev/null | grep -qx 2
}
wait_for 60 paging_node ||
  fail "no answer for the paging node: $(curl -s "$api/targets" | jq -c '.data.activeTargets')"
target() {
  curl -sf "$api/targets" |
    jq -r --arg job "$1" '.data.activeTargets[] | select(.labels.job == $job) | "\(.health) \(.scrapeUrl) \(.lastError)"'
}
[ "$(target korvane2)" = "up https://127.0.0.1:$eport/metrics " ] || fail "target $(target korvane2)"
# The same target with a wrong password gets nothing.
refused() { target wrong_password | grep -q '^down .* 401 Unauthorized$'; }
wait_for 30 refused || fail "wrong password: $(target wrong_password)"
curl -sf --get "$api/query" --data-urlencode 'query=korvane2_nodes{job="wrong_password"}' |
  jq -e '.data.result == []' >/dev/null || fail "metrics scraped with a wrong password"
echo PASS
