# --web-config: the listener over TLS with a certificate openssl makes here,
# users with bcrypt hashes beside the token, the lowest TLS version, and the
# files and settings refused at start with their status.
. "$(dirname "$0")/lib.sh"
need curl
need openssl

cd "$FEED_DIR"
make_certificate
# The bcrypt test suite's hash of U*U, in the $2y$ form htpasswd writes.
hash='$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW'
printf 'tok-123\n' >token && chmod 600 token
make_usernet usernet.dat

# web_config NAME MIN_VERSION: a configuration with the certificate and one user.
web_config() {
  cat >"$1" <<YML
tls_server_config:
  cert_file: cert.pem
  key_file: $FEED_DIR/key.pem
  min_version: $2
basic_auth_users:
  prom: '$hash'
YML
  chmod 600 "$1"
}
web_config tls13.yml TLS13
web_config tls12.yml TLS12

https_port() {
  sed -n 's|^korvane2-export: serving https://127\.0\.0\.1:\([0-9]*\)/metrics$|\1|p' "$1"
}
has_https_port() { [ -n "$(https_port "$1")" ]; }

"$KORVANE2_EXPORT" --interval 200 --listen 127.0.0.1:0 --web-config tls13.yml \
  --listen-token-file token usernet.dat 2>export13.err &
started $!
"$KORVANE2_EXPORT" --interval 200 --listen 127.0.0.1:0 --web-config tls12.yml usernet.dat \
  2>export12.err &
started $!
wait_for 20 has_https_port export13.err || fail "exporter did not listen over TLS"
wait_for 20 has_https_port export12.err || fail "exporter did not listen over TLS"
url13="https://127.0.0.1:$(https_port export13.err)"
url12="https://127.0.0.1:$(https_port export12.err)"

code() { curl -s -o /dev/null -w '%{http_code}' --cacert cert.pem "$@" || true; }

# Each case: what, the status expected, curl's arguments (no globbing of U*U).
# After a wrong password an address waits before its next is checked (429),
# so the unknown user comes from another loopback address.
set -f
while IFS='|' read -r what want args; do
  # shellcheck disable=SC2086
  got=$(code $args)
  [ "$got" = "$want" ] || fail "$what: $got, not $want"
done <<CASES
user and password|200|-u prom:U*U $url13/metrics
wrong password|401|-u prom:U*U* $url13/metrics
unknown user|401|--interface 127.0.0.2 -u bob:U*U $url13/metrics
no authentication|401|$url13/metrics
the token instead|200|--oauth2-bearer tok-123 $url13/api/nodes
a wrong token|401|--oauth2-bearer tok-124 $url13/api/nodes
user on the page|200|-u prom:U*U $url13/
by name, TLS 1.3|200|--tlsv1.3 -u prom:U*U https://localhost:${url13##*:}/metrics
TLS 1.2 where 1.2 is the lowest|200|--tls-max 1.2 -u prom:U*U $url12/metrics
no authentication without a token|401|$url12/metrics
CASES
set +f

# The listener is up before its first pass has read the file: wait for it.
nodes_over_tls() { curl -sf --cacert cert.pem -u prom:U*U "$url13/metrics" | grep -q '^korvane2_nodes 3$'; }
wait_for 20 nodes_over_tls || fail "no metrics over TLS"
curl -s -D - -o /dev/null --cacert cert.pem "$url13/metrics" >refused.txt
grep -qi '^WWW-Authenticate: Basic realm="korvane2-export"' refused.txt ||
  fail "401 does not ask for basic authentication: $(cat refused.txt)"
grep -qi '^WWW-Authenticate: Bearer' refused.txt || fail "401 does not ask for the token"
# A stream of /events over TLS: parked between changes, woken by one.
curl -sN --cacert cert.pem -u prom:U*U "$url13/events" >events.txt 2>/dev/null &
started $!
snapshot() { grep -q '^event: snapshot' events.txt; }
wait_for 20 snapshot || fail "no snapshot on /events over TLS"
"$USERNET_SIM" set usernet.dat --node 3 --status A --name "NEW CALLER" >/dev/null
changed() { grep -q '"name":"NEW CALLER"' events.txt; }
wait_for 20 changed || fail "no change on /events over TLS: $(cat events.txt)"

# Over TLS the token's cookie is never to go back over plain HTTP.
curl -s -D - -o /dev/null --cacert cert.pem "$url13/?token=tok-123" >visit.txt
grep -qi "^Set-Cookie: korvane2_token_${url13##*:}=tok-123; .*; Secure" visit.txt ||
  fail "the token's cookie over TLS is not Secure: $(cat visit.txt)"

# Below the lowest version there is no connection at all; nor for plain HTTP.
set +e
curl -s -o /dev/null --cacert cert.pem --tls-max 1.2 -u prom:U*U "$url13/metrics"
rc=$?
set -e
[ "$rc" = 35 ] || fail "TLS 1.2 to a TLS 1.3 listener: curl status $rc, not 35 (handshake refused)"
[ "$(code "http://127.0.0.1:${url13##*:}/metrics")" = 000 ] || fail "plain HTTP answered"
[ "$(code -u prom:U*U "$url13/metrics")" = 200 ] || fail "listener hurt by refused clients"

# A flood of failed handshakes is said in a line a second at most, and the
# next line counts what was left out.
said_handshakes() { grep -c "listener: a client's TLS handshake failed" export13.err || true; }
plain_request() {
  (exec 3<>"/dev/tcp/127.0.0.1/${url13##*:}" && printf 'GET / HTTP/1.0\r\n\r\n' >&3 &&
    cat <&3 >/dev/null) 2>/dev/null || true
}
before=$(said_handshakes)
start=$(date +%s%N)
for _ in $(seq 50); do plain_request; done
sleep 1.1
plain_request
counted() { grep -q "TLS handshake failed .* ([0-9]* more since the last such line)$" export13.err; }
wait_for 10 counted || fail "no count of the failed handshakes left out"
lines=$(($(said_handshakes) - before))
most=$((($(date +%s%N) - start) / 1000000000 + 1))
[ "$lines" -le "$most" ] || fail "$lines lines for 51 failed handshakes in under $most s"

# Refused at start: STATUS, what it says, then the arguments.
cp tls13.yml open.yml && chmod 644 open.yml
cp key.pem openkey.pem && chmod 644 openkey.pem
sed "s|$FEED_DIR/key.pem|openkey.pem|" tls13.yml >keyopen.yml && chmod 600 keyopen.yml
printf 'tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n  client_auth_type: RequireAnyClientCert\n' >unknown.yml
chmod 600 unknown.yml
printf "basic_auth_users:\n  prom: '%s'\n" "$hash" >users.yml && chmod 600 users.yml
printf 'tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n' >tlsonly.yml
chmod 600 tlsonly.yml
while IFS='|' read -r want said args; do
  set +e
  # shellcheck disable=SC2086
  "$KORVANE2_EXPORT" $args >/dev/null 2>start.err
  rc=$?
  set -e
  [ "$rc" = "$want" ] || fail "status $rc, not $want, for '$args': $(cat start.err)"
  grep -qF -- "$said" start.err || fail "'$args' did not say '$said': $(cat start.err)"
done <<CASES
2|open.yml: the web configuration file can be read by group or others|--listen 0 --web-config open.yml usernet.dat
2|openkey.pem: the key file can be read by group or others|--listen 0 --web-config keyopen.yml usernet.dat
2|tls_server_config.client_auth_type: not supported|--listen 0 --web-config unknown.yml usernet.dat
2|none.yml: No such file or directory|--listen 0 --web-config none.yml usernet.dat
64|basic_auth_users off a loopback address need tls_server_config|--listen 0.0.0.0:0 --web-config users.yml usernet.dat
64|not a loopback address; that needs --listen-token-file, or basic_auth_users|--listen 0.0.0.0:0 --web-config tlsonly.yml usernet.dat
64|--web-config: only with --listen|--textfile . --web-config tls13.yml usernet.dat
CASES
echo PASS
