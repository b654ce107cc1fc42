# The series a node gets: its current class alone (value 1), the counts per
# class for every class (0 included), and --metrics-nodes choosing which
# nodes have series of their own (all, busy: neither free nor down, none),
# on /metrics and in the text file alike; promtool finds nothing to say.
. "$(dirname "$0")/lib.sh"
need promtool
need curl

# Five nodes: 1 in a door, 2 paging, 3 free, 4 offline (down), 5 in SysOp chat.
usernet=$FEED_DIR/usernet.dat
"$USERNET_SIM" create "$usernet" --nodes 5 >/dev/null
"$USERNET_SIM" set "$usernet" --node 1 --status D --name "ANN LEE" >/dev/null
"$USERNET_SIM" set "$usernet" --node 2 --status P --name "JOHN SMITH" >/dev/null
"$USERNET_SIM" set "$usernet" --node 4 --status 0 >/dev/null
"$USERNET_SIM" set "$usernet" --node 5 --status C --name "MARY JONES" >/dev/null

# The nodes a series of one family is given for, in order: "1 2 5".
nodes_of() { sed -n "s/^$1{node=\"\([0-9]*\)\".*/\1/p" "$2" | tr '\n' ' ' | sed 's/ $//'; }

# choice | nodes with series of their own
cases=(
  "|1 2 5"
  "all|1 2 3 4 5"
  "busy|1 2 5"
  "none|"
)
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r choice want <<<"$entry"
  n=$((n + 1))
  dir=$FEED_DIR/case$n
  mkdir -p "$dir/text"
  args=()
  [ -n "$choice" ] && args=(--metrics-nodes "$choice")
  "$KORVANE2_EXPORT" "${args[@]}" --interval 200 --listen 127.0.0.1:0 --textfile "$dir/text" \
    "$usernet" 2>"$dir/export.err" &
  pid=$!
  started $pid
  wait_for 20 has_port "$dir/export.err" || fail "${choice:-default}: exporter did not listen"
  wait_for 20 test -s "$dir/text/korvane2.prom" || fail "${choice:-default}: no text file"
  curl -sf "http://127.0.0.1:$(export_port "$dir/export.err")/metrics" >"$dir/metrics.txt" ||
    fail "${choice:-default}: no /metrics"
  for text in "$dir/metrics.txt" "$dir/text/korvane2.prom"; do
    label="${choice:-default} $(basename "$text")"
    promtool check metrics <"$text" >"$dir/promtool.log" 2>&1 ||
      fail "$label: promtool check metrics: $(cat "$dir/promtool.log")"
    for family in korvane2_node_status_code korvane2_node_class korvane2_node_status_info \
      korvane2_node_mail_waiting korvane2_node_last_update_timestamp_seconds; do
      [ "$(nodes_of "$family" "$text")" = "$want" ] ||
        fail "$label: $family for nodes '$(nodes_of "$family" "$text")', not '$want'"
    done
    # One class series a node, its own, with 1; never a 0.
    ! grep -q '^korvane2_node_class{.*} 0$' "$text" || fail "$label: a class series of 0"
    for k in $want; do
      [ "$(grep -c "^korvane2_node_class{node=\"$k\"," "$text")" = 1 ] ||
        fail "$label: node $k has not one class series"
    done
    # The counts: every class, whatever the choice.
    for count in needs_sysop=1 action_pending=0 sysop_busy=1 caller_on_line=1 free=1 down=1 \
      unknown=0 not_current=0 probably_hung=0; do
      grep -qx "korvane2_nodes_by_class{class=\"${count%=*}\"} ${count#*=}" "$text" ||
        fail "$label: no korvane2_nodes_by_class ${count}: $(grep by_class "$text")"
    done
    grep -qx 'korvane2_nodes 5' "$text" || fail "$label: no node count"
    # What went: the old series with every label, and the age (time() less the time).
    ! grep -Eq '^korvane2_node_(status|last_update_age_seconds)\{' "$text" ||
      fail "$label: a series that went: $(grep -E '^korvane2_node_(status|last_update_age_seconds)\{' "$text" | head -1)"
  done
  grep -qx 'korvane2_node_class{node="2",class="needs_sysop"} 1' "$dir/metrics.txt" ||
    [ -z "$want" ] || fail "${choice:-default}: node 2 not needs_sysop"
  kill -TERM "$pid"
  wait "$pid" || fail "${choice:-default}: exporter ended with $?"
done
echo PASS
