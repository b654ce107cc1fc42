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
# Whether /metrics has a line matching the pattern; the whole text is taken
# first, so that grep stopping early never cuts curl off.
scraped_has() { local m; m=$(curl -sf "$url") && grep -q -- "$1" <<<"$m"; }

wait_for 20 said "korvane2-export: $usernet: No such file or directory (still trying)" || fail "missing file not reported"
scraped_has '^korvane2_file_readable 0$' || fail "readable while missing"
scraped_has '^korvane2_read_failures_total [1-9]' || fail "failures not counted"

make_usernet "$usernet"
wait_for 20 said "korvane2-export: $usernet: readable again" || fail "recovery not reported"
readable() {
  local now
  now=$(curl -sf "$url")
  grep -qx 'korvane2_file_readable 1' <<<"$now" &&
    grep -q '^korvane2_node_status_code{node="2"} 80$' <<<"$now"
}
wait_for 20 readable || fail "not readable again"

printf '\x9c\x00\x03\x00\x00\x00' | dd of="$usernet" conv=notrunc status=none  # version 156
wait_for 20 said "korvane2-export: $usernet: not a usernet file: version 156 is outside 150 to 155 (still trying)" ||
  fail "bad version not reported"
# What was read before stays on show.
scraped_has '^korvane2_node_status_code{node="2"} 80$' || fail "nodes lost"

# A flood of bad requests: the listener's lines are thinned to one a second,
# with the count of those left out.
start=$SECONDS
/usr/bin/python3 - "$(export_port "$FEED_DIR/export.err")" <<'PY'
import socket, sys, time
end = time.time() + 3
while time.time() < end:
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    s.sendall(b"GET / HTTP/9.9\r\n\r\n")
    s.settimeout(5)
    try:
        s.recv(100)
    except OSError:
        pass
    s.close()
PY
sleep 1.5 # the count of the last second
lines=$(grep -c '^korvane2-export: listener: ' "$FEED_DIR/export.err" || true)
[ "$lines" -ge 2 ] && [ "$lines" -le $((SECONDS - start + 2)) ] ||
  fail "$lines listener lines in $((SECONDS - start)) s"
grep -q '^korvane2-export: listener: .*left out' "$FEED_DIR/export.err" || fail "no count of the lines left out"

kill -TERM "$exporter"
wait "$exporter" || fail "status $? after SIGTERM"

# Usage errors: status 64, one line that says what is wrong, and where to
# look (never the whole help).
long=$(head -c 70000 /dev/zero | tr '\0' a)
ctrl=$(printf 'bbs\001x')
c1=$(printf 'bbs\302\205x')   # U+0085, a control character of UTF-8
latin1=$(printf 'K\366ln')    # not UTF-8
while IFS='|' read -r said args; do
  set +e
  # shellcheck disable=SC2086
  "$KORVANE2_EXPORT" $args >/dev/null 2>"$FEED_DIR/usage.err"
  rc=$?
  set -e
  [ "$rc" = 64 ] || fail "status $rc for '${args:0:80}'"
  [ "$(wc -l <"$FEED_DIR/usage.err")" = 1 ] || fail "not one line for '${args:0:80}': $(head -c 500 "$FEED_DIR/usage.err")"
  first=$(head -n 1 "$FEED_DIR/usage.err")
  [[ $first == "korvane2-export: "* && $first == *"$said"* ]] ||
    fail "for '${args:0:80}': $(head -c 500 "$FEED_DIR/usage.err")"
  [[ $first == *". Try '--help'." ]] || fail "no pointer to --help for '${args:0:80}'"
done <<CASES
FILE is required|
no output asked for: give at least one of --textfile, --listen, --mqtt|$usernet
--listen 1.2.3:99999|--listen 1.2.3:99999 $usernet
--mqtt http://x/y: expected mqtt://|--mqtt http://x/y $usernet
a topic prefix is needed|--mqtt mqtt://127.0.0.1:1/ $usernet
only with --mqtt|--textfile $FEED_DIR --mqtt-user bbs $usernet
may not start with \$|--mqtt mqtt://127.0.0.1:1/\$SYS/broker $usernet
the wildcards + or #|--mqtt mqtt://127.0.0.1:1/bbs/+/x $usernet
--mqtt: the topic prefix is 70000 bytes long; at most 65524|--mqtt mqtt://127.0.0.1:1/$long $usernet
--mqtt: the topic prefix may not hold a control character|--mqtt mqtt://127.0.0.1:1/$ctrl $usernet
--mqtt: the topic prefix may not hold a control character|--mqtt mqtt://127.0.0.1:1/$c1 $usernet
--mqtt: the topic prefix is not UTF-8|--mqtt mqtt://127.0.0.1:1/$latin1 $usernet
CASES
echo PASS
