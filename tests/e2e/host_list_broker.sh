#!/usr/bin/env bash
# korvane2 --hosts with a broker: a real mosquitto on 127.0.0.1 and three real
# exporters publishing under one prefix. Enter on a broker's host shows its
# nodes byte for byte as korvane2-status prints them, from the host's node
# topics; a change on the host shows up; N, Go to Node and / work as in the
# local list; no action is taken; the host's exporter killed leaves its nodes
# shown not current; Esc goes back. Then the same hosts named in the hosts
# file, whose nodes come by their exact topics.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
: "${KORVANE2_EXPORT:?path to korvane2-export}"
: "${KORVANE2_STATUS:?path to korvane2-status}"
[ -x /usr/sbin/mosquitto ] || fail "mosquitto is not installed (scripts/deps)"



# export_host NAME: an exporter of $E2E_DIR/NAME.dat publishing as bbs/NAME;
# its pid in EXPORTER.
export_host() {
  "$KORVANE2_EXPORT" --interval 100 --listen "127.0.0.1:$(free_port)" \
    --mqtt "mqtt://127.0.0.1:$broker_port/bbs/$1" "$E2E_DIR/$1.dat" >>"$E2E_DIR/$1.log" 2>&1 &
  EXPORTER=$!
  started "$EXPORTER"
}

# The node the selection is on, by its bold underlined line: "Node N".
selected_node() {
  pane_tmux capture-pane -e -p -t "$PANE_SESSION" |
    sed -n $'s/.*\e\\[1;4m\\(\e\\[[0-9;]*m\\)*\\(Node [0-9]*\\):.*/\\2/p'
}

# The node lines on screen, without the frame.
shown_nodes() { screen | sed -n 's/^│\(Node [0-9]*: .*[^ ]\) *[▲░▼█]│$/\1/p'; }

# assert_nodes_as_status_prints HOST MIN: at least MIN node lines on screen,
# as korvane2-status prints the host's file. The broker hands the retained
# nodes over one message each, so this waits until they are all there.
assert_nodes_as_status_prints() {
  local shown expected i
  for ((i = 0; i < 200; i++)); do
    shown=$(shown_nodes)
    expected=$("$KORVANE2_STATUS" "$1.dat" | head -n "$(wc -l <<<"$shown")")
    [ "$(wc -l <<<"$shown")" -ge "$2" ] && [ "$shown" = "$expected" ] && return 0
    sleep 0.05
  done
  fail "$1's nodes not as korvane2-status prints them:
$shown
---
$expected"
}

cd "$E2E_DIR"
broker_port=$(free_port)
cat >mosquitto.conf <<CONF
listener $broker_port 127.0.0.1
allow_anonymous true
persistence false
CONF
/usr/sbin/mosquitto -c mosquitto.conf >>mosquitto.log 2>&1 &
started $!
for _ in $(seq 400); do
  listening "$broker_port" && break
  sleep 0.05
done
listening "$broker_port" || fail "mosquitto did not start: $(cat mosquitto.log)"

"$USERNET_SIM" create north.dat --nodes 3 >/dev/null
"$USERNET_SIM" set north.dat --node 1 --status D --name "ANN LEE" >/dev/null
"$USERNET_SIM" create south.dat --nodes 40 >/dev/null
"$USERNET_SIM" create west.dat --nodes 2 >/dev/null
export_host north
export_host south
south=$EXPORTER
export_host west
cat >hosts.yml <<YAML
brokers:
  - {url: 'mqtt://127.0.0.1:$broker_port', prefix: bbs}
YAML

E2E_ARGS="--hosts hosts.yml" start 132 20
wait_for "north: live, 3 nodes, 1 callers, 0 paging" 30
wait_for "south: live, 40 nodes, 0 callers, 0 paging" 30
wait_for "west:  live, 2 nodes, 0 callers, 0 paging" 30
# A page on south sorts it first; N selects it. A caller in a city no other
# node has, far down its list, for / there.
"$USERNET_SIM" set south.dat --node 2 --status P --name "EVA NOVAK" >/dev/null
"$USERNET_SIM" set south.dat --node 38 --status D --name "KARI BERG" --city "TROMSDAL" >/dev/null
wait_for "south: live, 40 nodes, 2 callers, 1 paging" 30
keys N

# Enter shows south's nodes from its node topics, read-only.
keys Enter
wait_for "Korvane/2 v1.12 - south (read-only)"
wait_for "Node 5: NoCaller"
assert_nodes_as_status_prints south 10
coloured=$(pane_tmux capture-pane -e -p -t "$PANE_SESSION")
grep -qF $'\e[1;4m\e[38;5;160m\e[48;5;231mNode 2: Paging SysOp' <<<"$coloured" ||
  grep -qF $'\e[1m\e[38;5;231m\e[48;5;160mNode 2: Paging SysOp' <<<"$coloured" ||
  fail "south's node 2 not in a paging look"
# A change on the host reaches its open list.
"$USERNET_SIM" set south.dat --node 4 --status D --name "OLA HANSEN" >/dev/null
wait_for "Node 4: $("$KORVANE2_STATUS" south.dat | sed -n 's/^Node 4: //p')"
assert_nodes_as_status_prints south 10
# Go to Node, N and / as in the local list.
on_screen "Node 33:" && fail "node 33 is on the screen before Go to Node"
keys 3 3 Enter
wait_gone "Go to Node"
wait_for "Node 33: NoCaller"
keys n
wait_for "Node 2: Paging SysOp, EVA NOVAK"
[ "$(selected_node)" = "Node 2" ] || fail "N did not select node 2: $(selected_node)"
keys /
wait_for "Find:"
keys -l tromsdal
wait_for "Korvane/2 v1.12 - south (read-only)  find: 1 match"
[ "$(selected_node)" = "Node 38" ] || fail "/ tromsdal did not select node 38: $(selected_node)"
keys Escape
wait_gone "Find:"
[ "$(selected_node)" = "Node 2" ] || fail "Esc did not go back to node 2: $(selected_node)"
# No action on a remote host, and nothing written.
before=$(sha256sum <south.dat)
keys x
wait_for "south is only watched from here:"
keys Enter
wait_gone "south is only watched from here:"
[ "$(sha256sum <south.dat)" = "$before" ] || fail "south's usernet file changed"
# Its exporter killed: the broker's last will marks the nodes not current,
# and they stay.
kill -KILL "$south"
wait "$south" 2>/dev/null || true
wait_for "Korvane/2 v1.12 - south: down (exporter offline), not current, read-only" 30
wait_for "Node 2: Paging SysOp, EVA NOVAK"
# Esc: back to the hosts, south down with its counts kept.
keys Escape
wait_for "Korvane/2 v1.12 - hosts"
wait_for "south: down since"
wait_for "(exporter offline), not current, 40 nodes"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"

# The hosts named in the file: their nodes come by their exact topics.
export_host south
cat >listed.yml <<YAML
brokers:
  - {url: 'mqtt://127.0.0.1:$broker_port', prefix: bbs, hosts: [north, south]}
YAML
pane_stop
rm -f status
E2E_ARGS="--hosts listed.yml" start 132 20
wait_for "south: live, 40 nodes, 3 callers, 1 paging" 30
wait_for "north: live, 3 nodes, 1 callers"
on_screen "west:" && fail "west is listed, though the hosts file names only north and south"
keys N Enter
wait_for "Korvane/2 v1.12 - south (read-only)"
wait_for "Node 5: NoCaller"
assert_nodes_as_status_prints south 10
"$USERNET_SIM" set south.dat --node 3 --status D --name "IDA VIK" >/dev/null
wait_for "Node 3: $("$KORVANE2_STATUS" south.dat | sed -n 's/^Node 3: //p')"
keys Escape
wait_for "Korvane/2 v1.12 - hosts"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
assert_terminal_restored
echo "host_list_broker: ok"
