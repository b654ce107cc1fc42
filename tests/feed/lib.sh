# Shared helpers for the feed's tests against real servers: each test gets
# its own folder and free ports of 127.0.0.1, and stops what it started.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/ports.sh"

: "${KORVANE2_EXPORT:?path to korvane2-export}"
: "${KORVANE2_STATUS:?path to korvane2-status}"
: "${USERNET_SIM:?path to usernet-sim}"

FEED_DIR=$(mktemp -d "${TMPDIR:-/tmp}/korvane2-feed.XXXXXX")
FEED_PIDS=()

feed_cleanup() {
  local pid
  for pid in "${FEED_PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${FEED_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  [ -n "${FEED_KEEP:-}" ] || rm -rf "$FEED_DIR" 2>/dev/null || true
}
trap feed_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$FEED_DIR"/*.err "$FEED_DIR"/*.log; do
    [ -f "$f" ] || continue
    echo "---- $f ----" >&2
    tail -n 20 "$f" >&2
  done
  exit 1
}

# A component the test needs; missing means the test fails (scripts/deps
# installs it).
need() {
  command -v "$1" >/dev/null 2>&1 || [ -x "$1" ] || fail "$1 is not installed (run scripts/deps)"
}


# started PID: remembered, so that the end of the test stops it.
started() { FEED_PIDS+=("$1"); }

# wait_for SECONDS COMMAND...: until the command succeeds, or fail.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}


# The port korvane2-export reports on standard error for --listen.
export_port() {
  sed -n 's|^korvane2-export: serving http://127\.0\.0\.1:\([0-9]*\)/metrics$|\1|p' "$1"
}

# A usernet file of three nodes, node 2 paging the sysop.
make_usernet() {
  "$USERNET_SIM" create "$1" --nodes 3 >/dev/null
  "$USERNET_SIM" set "$1" --node 1 --status A --name "ANN LEE" --city OSLO >/dev/null
  "$USERNET_SIM" set "$1" --node 2 --status P --name "JOHN SMITH" --city "DENVER CO" >/dev/null
}

# make_certificate: cert.pem, self-signed for localhost and 127.0.0.1, and its
# key.pem, only the owner's, made in the current folder by openssl as a sysop
# would.
make_certificate() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=localhost -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout key.pem -out cert.pem 2>openssl.log || fail "openssl could not make a certificate"
  chmod 600 key.pem
}

# Whether the exporter has said where it listens yet.
has_port() { [ -n "$(export_port "$1")" ]; }

# The MQTT tests' broker: plain_broker_conf writes $FEED_DIR/mosquitto.conf
# for an anonymous mosquitto on $port of 127.0.0.1 that keeps nothing on disk
# (a test that needs more writes its own); start_broker starts mosquitto with
# that file, sets $broker and waits until it listens on $port.
# plain_broker_conf --password-file FILE: a login from FILE (mosquitto_passwd)
# instead of anonymous.
plain_broker_conf() {
  if [ "${1-}" = --password-file ]; then
    # Started by root, the broker would drop to its own user, which cannot
    # see into the test's folder.
    cat >"$FEED_DIR/mosquitto.conf" <<CONF
user $(id -un)
listener $port 127.0.0.1
allow_anonymous false
password_file $2
persistence false
CONF
    return
  fi
  cat >"$FEED_DIR/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence false
CONF
}
start_broker() {
  /usr/sbin/mosquitto -c "$FEED_DIR/mosquitto.conf" >>"$FEED_DIR/mosquitto.log" 2>&1 &
  broker=$!
  started $broker
  wait_for 20 listening "$port" || fail "mosquitto did not start"
}

# What the broker on $port keeps retained, as a subscriber sees it within two
# seconds; nothing when it keeps none or does not answer. OPTIONs go to
# mosquitto_sub (a login, a CA file).
# mqtt_retained FILTER [OPTION...]: every message under FILTER as a
# "topic payload" line, sorted.
mqtt_retained() {
  local filter=$1
  shift
  mosquitto_sub -h 127.0.0.1 -p "$port" "$@" -t "$filter" -v --retained-only -W 2 2>/dev/null |
    sort || true
}
# mqtt_retained_payload TOPIC [OPTION...]: the payload kept at TOPIC.
mqtt_retained_payload() {
  local topic=$1
  shift
  mosquitto_sub -h 127.0.0.1 -p "$port" "$@" -t "$topic" --retained-only -W 2 -C 1 2>/dev/null ||
    true
}
# mqtt_has_every_node PREFIX [NODE2]: whether PREFIX has the status online and
# the three nodes of make_usernet retained, node 2 paging; NODE2 is more of
# node 2's payload that must follow its "status":"P".
mqtt_has_every_node() {
  local now
  now=$(mqtt_retained "$1/#")
  grep -qx "$1/status online" <<<"$now" &&
    grep -q "^$1/node/1 {\"node\":1," <<<"$now" &&
    grep -q "^$1/node/2 {\"node\":2,\"status\":\"P\"${2:-}" <<<"$now" &&
    grep -q "^$1/node/3 {\"node\":3," <<<"$now"
}

# Prometheus and Alertmanager as the alert tests run them: each on a free port
# of 127.0.0.1 with a data folder of its own, waited for until /-/ready says
# so. start_prometheus CONFIG sets $pport and $api; start_alertmanager CONFIG
# sets $aport.
server_ready() { curl -sf -o /dev/null "http://127.0.0.1:$1/-/ready"; }
# start_until_ready PORT NAME COMMAND...: started in the background, its
# standard error in $FEED_DIR/NAME.log, and waited for.
start_until_ready() {
  local ready_port=$1 name=$2
  shift 2
  "$@" 2>"$FEED_DIR/$name.log" &
  started $!
  wait_for 60 server_ready "$ready_port" || fail "$name did not become ready"
}
start_prometheus() {
  pport=$(free_port)
  api=http://127.0.0.1:$pport/api/v1
  start_until_ready "$pport" prometheus prometheus --config.file="$1" \
    --storage.tsdb.path="$FEED_DIR/tsdb" --web.listen-address="127.0.0.1:$pport"
}
start_alertmanager() {
  aport=$(free_port)
  # No cluster: it would listen on every address.
  start_until_ready "$aport" alertmanager prometheus-alertmanager --config.file="$1" \
    --storage.path="$FEED_DIR/am" --web.listen-address="127.0.0.1:$aport" \
    --cluster.listen-address=
}
# prometheus_config FILE [RULES]: a configuration that scrapes every second
# (and evaluates RULES every second), its scrape jobs read from standard
# input, indented as items of scrape_configs.
prometheus_config() {
  {
    printf 'global:\n  scrape_interval: 1s\n'
    if [ -n "${2:-}" ]; then
      printf '  evaluation_interval: 1s\nrule_files:\n  - %s\n' "$2"
    fi
    printf 'scrape_configs:\n'
    cat
  } >"$1"
}
# start_webhook_receiver FOLDER: a receiver on a free port ($wport) that keeps
# every POST in FOLDER, one file each: the path, the arrival as Unix time
# with fractions, then the body.
start_webhook_receiver() {
  wport=$(free_port)
  mkdir -p "$1"
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/webhook_receiver.py" "$wport" "$1" \
    2>"$FEED_DIR/receiver.log" &
  started $!
  wait_for 20 listening "$wport" || fail "webhook receiver did not start"
}
# prometheus_from_readme OUT RULES ALERTMANAGER TOKEN_FILE TARGET...: the
# README's scrape job as it stands, pointed at these targets, rules and
# Alertmanager.
prometheus_from_readme() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/readme_prometheus.py" \
    "$(dirname "${BASH_SOURCE[0]}")/../../README.md" "$@" || fail "no usable scrape job in the README"
}
