# korvane2-export on a usernet file that is missing, invalid or comes and
# goes: reported on standard error, counted in the metrics, and followed
# again; usage errors end it with 64.
. "$(dirname "$0")/lib.sh"
need curl

usernet=$FEED_DIR/usernet.dat
"$KORVANE2_EXPORT" --interval 50 --listen 0 "$usernet" 2>"$FEED_DIR/export.err" &
exporter=$!
started $exporter
wait_for 20 has_port "$FEED_DIR/export.err" || fail "exporter did not listen"
url="http://127.0.0.1:$(export_port "$FEED_DIR/export.err")/metrics"
said() { grep -qxF -- "$1" "$FEED_DIR/export.err"; }

wait_for 20 said "korvane2-export: $usernet: No such file or directory (still trying)" || fail "missing file not reported"
curl -sf "$url" | grep -qx 'korvane2_file_readable 0' || fail "readable while missing"
curl -sf "$url" | grep -q '^korvane2_read_failures_total [1-9]' || fail "failures not counted"

make_usernet "$usernet"
wait_for 20 said "korvane2-export: $usernet: readable again" || fail "recovery not reported"
readable() {
  local now
  now=$(curl -sf "$url")
  grep -qx 'korvane2_file_readable 1' <<<"$now" &&
    grep -q '^korvane2_node_status{node="2",status="P"' <<<"$now"
}
wait_for 20 readable || fail "not readable again"

printf '\x9c\x00\x03\x00\x00\x00' | dd of="$usernet" conv=notrunc status=none  # version 156
wait_for 20 said "korvane2-export: $usernet: version 156 is outside 150 to 155 (still trying)" ||
  fail "bad version not reported"
# What was read before stays on show.
curl -sf "$url" | grep -q '^korvane2_node_status{node="2",status="P"' || fail "nodes lost"

kill -TERM "$exporter"
wait "$exporter" || fail "status $? after SIGTERM"

# Usage errors.
for args in "" "$usernet" "--listen 1.2.3:99999 $usernet" "--mqtt http://x/y $usernet" \
  "--mqtt mqtt://127.0.0.1:1/ $usernet" "--textfile $FEED_DIR --mqtt-user bbs $usernet"; do
  set +e
  # shellcheck disable=SC2086
  "$KORVANE2_EXPORT" $args >/dev/null 2>"$FEED_DIR/usage.err"
  rc=$?
  set -e
  [ "$rc" = 64 ] || fail "status $rc for '$args'"
  grep -q 'Usage: korvane2-export' "$FEED_DIR/usage.err" || fail "no usage for '$args'"
done
echo PASS
