# The dashboard, docs/grafana/korvane2.json, against what it would show: two
# hosts' exporters (one with the default --metrics-nodes, one with all)
# scraped by one real Prometheus with the README's scrape job and our rules,
# through a day of a BBS compressed into a minute or so (calls come and go,
# pages answered and given up, a node hung, a page going on at the end).
# Then every panel's every query runs as Grafana would send it, for all hosts
# and for each alone: each is valid and has data (dashboard_queries.py).
# There is no Grafana on Debian's shelves, so Grafana itself is not run.
. "$(dirname "$0")/lib.sh"
need prometheus
need curl
need jq
src=$(cd "$(dirname "$0")/../.." && pwd)

token=$FEED_DIR/token
(umask 077 && head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$token")
# start_host NAME NODES ARGS...: a usernet file and its exporter; sets the
# port in ${NAME}_port.
start_host() {
  local name=$1 nodes=$2
  shift 2
  "$USERNET_SIM" create "$FEED_DIR/$name.dat" --nodes "$nodes" >/dev/null
  "$KORVANE2_EXPORT" --interval 200 --hung-after 1 --listen 127.0.0.1:0 --listen-token-file "$token" \
    "$@" "$FEED_DIR/$name.dat" 2>"$FEED_DIR/$name-export.err" &
  started $!
  wait_for 20 has_port "$FEED_DIR/$name-export.err" || fail "exporter of $name did not listen"
  printf -v "${name}_port" %s "$(export_port "$FEED_DIR/$name-export.err")"
}
start_host one 6
start_host two 4 --metrics-nodes all
# The two hosts by two names of this machine, so that the README's
# relabelling gives each a host label of its own.
hosts=(127.0.0.1 localhost)
prometheus_from_readme "$FEED_DIR/prometheus.yml" "$src/docs/prometheus/korvane2.rules.yml" - "$token" \
  "127.0.0.1:$one_port" "localhost:$two_port"
start_prometheus "$FEED_DIR/prometheus.yml"

# shows QUERY VALUE: Prometheus has scraped the value (one result).
shows() {
  [ "$(curl -sf --get "$api/query" --data-urlencode "query=$1" | jq -r '.data.result[0].value[1] // empty')" = "$2" ]
}
# step HOST NODE ARGS... -- QUERY VALUE: a node's change, waited for until
# Prometheus has it, so that each counter has a sample before and after.
step() {
  local host=$1 node=$2
  shift 2
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  "$USERNET_SIM" set "$FEED_DIR/$host.dat" --node "$node" "${args[@]}" >/dev/null
  wait_for 120 shows "$2" "$3" || fail "after node $node of $host ${args[*]}: $2 is not $3"
}
for h in "${hosts[@]}"; do
  wait_for 120 shows "korvane2_calls_total{host=\"$h\"}" 0 || fail "$h not scraped: $(curl -s "$api/targets")"
done

one='host="127.0.0.1"' two='host="localhost"'
step one 1 --status D --name "ANN LEE" -- "korvane2_calls_total{$one}" 1
step one 2 --status P --name "JOHN SMITH" -- "korvane2_pages_total{$one}" 1
step one 2 --status C -- "korvane2_pages_answered_total{$one}" 1
step one 1 --status " " --name "" -- "korvane2_nodes_by_class{$one,class=\"free\"}" 5
step two 1 --status T --name "MARY JONES" -- "korvane2_calls_total{$two}" 1
step two 3 --status P --name "ALI HASSAN" -- "korvane2_pages_total{$two}" 1
step two 3 --status " " --name "" -- "korvane2_nodes_by_class{$two,class=\"needs_sysop\"}" 0
step one 3 --status D --name "ROBERTA" -- "korvane2_calls_total{$one}" 3
# A caller whose record is three minutes old, past --hung-after 1.
step one 4 --status D --name "SLOW POKE" --time "$(date -d '-3 min' +%H:%M:%S)" -- \
  "korvane2_nodes_by_class{$one,class=\"probably_hung\"}" 1
# The day ends with a page going on, on each host.
step one 5 --status P --name "NEW CALLER" -- "korvane2_pages_total{$one}" 2
step two 2 --status P --name "LATE CALLER" -- "korvane2_pages_total{$two}" 2

# The last try's findings are kept.
check() {
  /usr/bin/python3 "$src/tests/feed/dashboard_queries.py" "$src/docs/grafana/korvane2.json" "$api" \
    "${hosts[@]}" >"$FEED_DIR/dashboard.log" 2>&1
}
# The counters' increase wants two samples in its range, which the steps have
# waited for; the loop only rides out a scrape that is late.
wait_for 60 check || fail "the dashboard's queries:
$(cat "$FEED_DIR/dashboard.log")"
tail -n 1 "$FEED_DIR/dashboard.log"
echo PASS
