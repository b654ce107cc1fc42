# The alert rules we ship are valid for Prometheus.
. "$(dirname "$0")/lib.sh"
need promtool
promtool check rules "$(dirname "$0")/../../docs/prometheus/korvane2.rules.yml" || fail "promtool check rules"
echo PASS
