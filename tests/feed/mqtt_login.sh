# The broker's login: a password only from a file no one else can read, a
# refused login ending the exporter with status 1, and the password never
# shown.
. "$(dirname "$0")/lib.sh"
need /usr/sbin/mosquitto
need mosquitto_sub
need mosquitto_passwd

usernet=$FEED_DIR/usernet.dat
make_usernet "$usernet"
port=$(free_port)
mosquitto_passwd -c -b "$FEED_DIR/broker.passwd" bbs 'right horse battery' >/dev/null 2>&1
plain_broker_conf --password-file "$FEED_DIR/broker.passwd"
start_broker

url="mqtt://127.0.0.1:$port/bbs/host1"
printf 'wrong staple\n' >"$FEED_DIR/wrong"
chmod 600 "$FEED_DIR/wrong"
printf 'right horse battery\n' >"$FEED_DIR/right"
chmod 640 "$FEED_DIR/right"

run_export() {
  set +e
  timeout 60 "$KORVANE2_EXPORT" --interval 100 "$@" "$usernet" 2>"$FEED_DIR/run.err"
  rc=$?
  set -e
}

# Readable by the group: refused before anything is sent.
run_export --mqtt "$url" --mqtt-user bbs --mqtt-password-file "$FEED_DIR/right"
[ "$rc" = 2 ] || fail "status $rc for a password file the group can read"
grep -qx "korvane2-export: --mqtt-password-file $FEED_DIR/right: refused, group or others can read it (chmod 600 it)" \
  "$FEED_DIR/run.err" || fail "message: $(cat "$FEED_DIR/run.err")"

# A wrong password: the broker refuses, the exporter ends with 1.
run_export --mqtt "$url" --mqtt-user bbs --mqtt-password-file "$FEED_DIR/wrong"
[ "$rc" = 1 ] || fail "status $rc for a refused login"
grep -q "^korvane2-export: --mqtt $url: the broker refused the login: " "$FEED_DIR/run.err" ||
  fail "message: $(cat "$FEED_DIR/run.err")"
grep -q 'wrong staple' "$FEED_DIR/run.err" && fail "password shown"

# No password at all is refused the same way.
run_export --mqtt "$url"
[ "$rc" = 1 ] || fail "status $rc for an anonymous login"

# The right one, from a file only its owner reads: it publishes.
chmod 600 "$FEED_DIR/right"
"$KORVANE2_EXPORT" --interval 100 --mqtt "$url" --mqtt-user bbs --mqtt-password-file "$FEED_DIR/right" \
  "$usernet" 2>"$FEED_DIR/export.err" &
started $!
online() {
  mqtt_retained_payload bbs/host1/status -u bbs -P 'right horse battery' | grep -qx online
}
wait_for 30 online || fail "not online with the right password"
grep -q 'right horse' "$FEED_DIR/export.err" && fail "password shown"
echo PASS
