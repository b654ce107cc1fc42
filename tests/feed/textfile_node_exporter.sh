# --textfile: node_exporter's textfile collector serves our metrics with no
# parse error; the file is replaced only when something changed; a folder
# that cannot be written ends the exporter with status 1.
. "$(dirname "$0")/lib.sh"
need prometheus-node-exporter
need curl

usernet=$FEED_DIR/usernet.dat
textdir=$FEED_DIR/textfile
mkdir "$textdir"
make_usernet "$usernet"

"$KORVANE2_EXPORT" --interval 100 --textfile "$textdir" "$usernet" 2>"$FEED_DIR/export.err" &
started $!
wait_for 20 test -s "$textdir/korvane2.prom" || fail "no korvane2.prom"

port=$(free_port)
prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
  --collector.textfile --collector.textfile.directory="$textdir" 2>"$FEED_DIR/node-exporter.err" &
started $!
wait_for 20 listening "$port" || fail "node_exporter did not start"

metrics=$(curl -sf "http://127.0.0.1:$port/metrics") || fail "node_exporter did not answer"
grep -qx 'node_textfile_scrape_error 0' <<<"$metrics" || fail "textfile scrape error: $(grep textfile <<<"$metrics")"
grep -qx 'korvane2_node_status_info{node="2",status="P",status_text="Paging SysOp"} 1' <<<"$metrics" ||
  fail "no paging node in: $(grep korvane2_node_status <<<"$metrics")"
grep -qx 'korvane2_node_class{class="needs_sysop",node="2"} 1' <<<"$metrics" ||
  fail "node 2 not needs_sysop in: $(grep korvane2_node_class <<<"$metrics")"
grep -qx 'korvane2_nodes 3' <<<"$metrics" || fail "no node count"
grep -qx 'korvane2_nodes_by_class{class="free"} 2' <<<"$metrics" || fail "class counts: $(grep by_class <<<"$metrics")"
grep -qx 'korvane2_file_readable 1' <<<"$metrics" || fail "not readable"

# Unchanged: the same file stays (each write renames a new one over it).
inode=$(stat -c %i "$textdir/korvane2.prom")
sleep 1
[ "$(stat -c %i "$textdir/korvane2.prom")" = "$inode" ] || fail "rewritten with nothing changed"
"$USERNET_SIM" set "$usernet" --node 3 --status D --name "NEW CALLER" >/dev/null
wait_for 20 grep -q 'node="3",status="D"' "$textdir/korvane2.prom" || fail "change not written"
[ "$(stat -c %i "$textdir/korvane2.prom")" != "$inode" ] || fail "not replaced by rename"
ls -A "$textdir" | grep -qv '^korvane2.prom$' && fail "left a temporary file: $(ls -A "$textdir")"

# A folder that cannot be written: status 1, named with its reason.
set +e
"$KORVANE2_EXPORT" --textfile "$FEED_DIR/no-such-folder" "$usernet" 2>"$FEED_DIR/bad.err"
rc=$?
set -e
[ "$rc" = 1 ] || fail "exit status $rc for an unwritable folder"
grep -qx "korvane2-export: --textfile $FEED_DIR/no-such-folder: cannot write korvane2.prom: No such file or directory" \
  "$FEED_DIR/bad.err" || fail "message: $(cat "$FEED_DIR/bad.err")"
echo PASS
