# The alert rules we ship are valid for Prometheus, and fire as they say on
# series as the exporter writes them (promtool test rules).
. "$(dirname "$0")/lib.sh"
need promtool
promtool check rules "$(dirname "$0")/../../docs/prometheus/korvane2.rules.yml" || fail "promtool check rules"
promtool test rules "$(dirname "$0")/korvane2_rules_test.yml" || fail "promtool test rules"
echo PASS
