# mqtts:// with --mqtt-cafile against a mosquitto with a certificate of a CA
# made for the test; a CA file that cannot be read ends the exporter with 2,
# and mqtts:// to a broker without TLS ends it with 64 and says why.
. "$(dirname "$0")/lib.sh"
need /usr/sbin/mosquitto
need mosquitto_sub
need openssl

usernet=$FEED_DIR/usernet.dat
make_usernet "$usernet"
cd "$FEED_DIR"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=korvane2 test CA" \
  -keyout ca.key -out ca.crt >openssl.log 2>&1 || fail "no CA"
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr \
  >>openssl.log 2>&1 || fail "no server key"
printf 'subjectAltName=IP:127.0.0.1\n' >san.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
  -extfile san.ext -out server.crt >>openssl.log 2>&1 || fail "no server certificate"
port=$(free_port)
cat >mosquitto.conf <<CONF
user $(id -un)
listener $port 127.0.0.1
allow_anonymous true
persistence false
cafile $FEED_DIR/ca.crt
certfile $FEED_DIR/server.crt
keyfile $FEED_DIR/server.key
CONF
start_broker

"$KORVANE2_EXPORT" --interval 100 --mqtt "mqtts://127.0.0.1:$port/bbs/tls" --mqtt-cafile ca.crt \
  "$usernet" 2>export.err &
exporter=$!
started $exporter
paging() {
  mqtt_retained_payload bbs/tls/node/2 --cafile ca.crt | grep -q '"status_text":"Paging SysOp"'
}
wait_for 30 paging || fail "nothing published over TLS"

# The broker restarts (nothing retained): the TLS session's end is a loss,
# not a fault, and everything is published again.
kill -TERM "$broker"
wait "$broker" 2>/dev/null || true
start_broker
wait_for 60 paging || fail "not published again over TLS after the broker restarted: $(cat export.err)"

kill -0 "$exporter" || fail "the exporter ended: $(cat export.err)"

set +e
"$KORVANE2_EXPORT" --mqtt "mqtts://127.0.0.1:$port/bbs/tls" --mqtt-cafile "$FEED_DIR/none.crt" \
  "$usernet" 2>bad.err
rc=$?
set -e
[ "$rc" = 2 ] || fail "status $rc for a missing CA file"
grep -qx "korvane2-export: --mqtt-cafile $FEED_DIR/none.crt: No such file or directory" bad.err ||
  fail "message: $(cat bad.err)"

plain=$(free_port)
cat >plain.conf <<CONF
listener $plain 127.0.0.1
allow_anonymous true
persistence false
CONF
/usr/sbin/mosquitto -c plain.conf >plain.log 2>&1 &
started $!
wait_for 20 listening "$plain" || fail "the plain mosquitto did not start"
set +e
"$KORVANE2_EXPORT" --interval 100 --mqtt "mqtts://127.0.0.1:$plain/bbs/tls" --mqtt-cafile ca.crt \
  "$usernet" 2>plain.err
rc=$?
set -e
[ "$rc" = 64 ] || fail "status $rc for mqtts:// to a broker without TLS"
grep -q "^korvane2-export: --mqtt: no TLS with 127.0.0.1:$plain (.*); a broker without TLS takes mqtt://" plain.err ||
  fail "message: $(cat plain.err)"
echo PASS
