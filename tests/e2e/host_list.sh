#!/usr/bin/env bash
# korvane2 --hosts against real exporters on 127.0.0.1: one with a token, one
# plain, one stopped and started again, one asked with a wrong token. Each
# host's counts, the order by need, a page ringing once and counted in the
# title, the stopped host down and then live again, and no secret on screen
# or in the command line.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
: "${KORVANE2_EXPORT:?path to korvane2-export}"



# export NAME PORT [OPTION...]: an exporter of $E2E_DIR/NAME.dat; its pid in EXPORTER.
export_host() {
  local name=$1 port=$2
  shift 2
  "$KORVANE2_EXPORT" --interval 100 --listen "127.0.0.1:$port" "$@" "$E2E_DIR/$name.dat" \
    >>"$E2E_DIR/$name.log" 2>&1 &
  EXPORTER=$!
  started "$EXPORTER"
}

# The node the selection is on, by its bold underlined line: "Node N".
selected_node() {
  pane_tmux capture-pane -e -p -t "$PANE_SESSION" |
    sed -n $'s/.*\e\\[1;4m\\(\e\\[[0-9;]*m\\)*\\(Node [0-9]*\\):.*/\\2/p'
}

cd "$E2E_DIR"
"$USERNET_SIM" create alpha.dat --nodes 3 >/dev/null
"$USERNET_SIM" set alpha.dat --node 1 --status D --name "ANN LEE" >/dev/null
"$USERNET_SIM" create bravo.dat --nodes 40 >/dev/null
"$USERNET_SIM" create charlie.dat --nodes 2 >/dev/null
token=tok-alpha-$RANDOM$RANDOM
printf '%s\n' "$token" >alpha.token
printf 'tok-not-it-%s\n' "$RANDOM" >wrong.token
chmod 600 alpha.token wrong.token
port_a=$(free_port) port_b=$(free_port) port_c=$(free_port)
export_host alpha "$port_a" --listen-token-file "$E2E_DIR/alpha.token"
export_host bravo "$port_b"
export_host charlie "$port_c"
charlie=$EXPORTER
cat >hosts.yml <<YAML
hosts:
  - {name: alpha, url: 'http://127.0.0.1:$port_a', token_file: alpha.token}
  - {name: bravo, url: 'http://127.0.0.1:$port_b'}
  - {name: charlie, url: 'http://127.0.0.1:$port_c/'}
  - {name: delta, url: 'http://127.0.0.1:$port_a', token_file: wrong.token}
YAML

# A hosts file that cannot be read, or a login file too open, is one line
# and the usage status, before any screen.
for bad in missing.yml; do
  set +e
  said=$("$KORVANE2" --hosts "$bad" 2>&1 </dev/null)
  status=$?
  set -e
  [ "$status" = 64 ] || fail "--hosts $bad: status $status"
  [ "$(wc -l <<<"$said")" = 1 ] || fail "--hosts $bad said more than one line: $said"
done
chmod 644 wrong.token
set +e
said=$("$KORVANE2" --hosts hosts.yml 2>&1 </dev/null)
status=$?
set -e
[ "$status" = 64 ] || fail "an open token file: status $status"
grep -qF "wrong.token" <<<"$said" || fail "the open token file not named: $said"
grep -qF "tok-not-it" <<<"$said" && fail "the token's text was shown: $said"
chmod 600 wrong.token

: >bells
E2E_ARGS="--hosts hosts.yml" start 132 20
pane_tmux set-option -g monitor-bell on \; set-option -g bell-action any \; \
  set-hook -g alert-bell "run-shell 'echo bell >> $E2E_DIR/bells'"
wait_for "alpha:   live, 3 nodes, 1 callers, 0 paging, 0 waiting for a drop, 0 probably hung" 30
wait_for "bravo:   live, 40 nodes, 0 callers, 0 paging" 30
wait_for "charlie: live, 2 nodes, 0 callers, 0 paging" 30
wait_for "delta:   down since" 30
wait_for "(wrong password or token), no summary yet"
# The host that needs the sysop first, then by name.
[ "$(row_of 'delta:')" -lt "$(row_of 'alpha:')" ] || fail "the refused host not first: $(screen)"
[ "$(row_of 'alpha:')" -lt "$(row_of 'bravo:')" ] || fail "alpha not before bravo"
[ "$(row_of 'bravo:')" -lt "$(row_of 'charlie:')" ] || fail "bravo not before charlie"
[ "$(pane_format '#{window_bell_flag}')" = 0 ] || fail "a bell before any page"

# A page on the second host: one bell, the title's count, and it sorts first.
"$USERNET_SIM" set bravo.dat --node 2 --status P --name "EVA NOVAK" >/dev/null
wait_for "bravo:   live, 40 nodes, 1 callers, 1 paging"
wait_pane_title "(1) Korvane/2 v1.12" "the title does not count the page"
[ "$(row_of 'bravo:')" -lt "$(row_of 'alpha:')" ] || fail "the paging host not before alpha"
[ "$(row_of 'bravo:')" -lt "$(row_of 'delta:')" ] || fail "the paging host not before delta"
coloured=$(pane_tmux capture-pane -e -p -t "$PANE_SESSION")
grep -qF $'\e[1;4m\e[38;5;160m\e[48;5;231mbravo:' <<<"$coloured" ||
  grep -qF $'\e[1m\e[38;5;231m\e[48;5;160mbravo:' <<<"$coloured" ||
  fail "bravo not in a paging look: $(grep -F 'bravo:' <<<"$coloured" | cat -v)"
for _ in $(seq 100); do
  [ -s bells ] && break
  sleep 0.05
done
[ -s bells ] || fail "no bell for the page"
# Further summaries while it pages ring no more.
"$USERNET_SIM" set alpha.dat --node 2 --status D --name "BO RAN" >/dev/null
wait_for "alpha:   live, 3 nodes, 2 callers"
[ "$(wc -l <bells)" = 1 ] || fail "$(wc -l <bells) bells for one page"
# A caller in a city no other node has, far down bravo's list, for / there.
"$USERNET_SIM" set bravo.dat --node 38 --status D --name "KARI BERG" --city "TROMSDAL" >/dev/null
wait_for "bravo:   live, 40 nodes, 2 callers, 1 paging"
# N selects the host with the page.
keys N
wait_for "bravo:"

# Enter shows bravo's nodes as korvane2-status prints them, read-only.
keys Enter
wait_for "Korvane/2 v1.12 - bravo (read-only)"
wait_for "Node 5: NoCaller"
shown=$(screen | sed -n 's/^│\(Node [0-9]*: .*[^ ]\) *[▲░▼█]│$/\1/p')
[ "$(wc -l <<<"$shown")" -ge 10 ] || fail "too few of bravo's nodes shown: $shown"
expected=$("$KORVANE2_STATUS" bravo.dat | head -n "$(wc -l <<<"$shown")")
[ "$shown" = "$expected" ] || fail "bravo's nodes not as korvane2-status prints them:
$shown
---
$expected"
coloured=$(pane_tmux capture-pane -e -p -t "$PANE_SESSION")
grep -qF $'\e[1;4m\e[38;5;160m\e[48;5;231mNode 2: Paging SysOp' <<<"$coloured" ||
  grep -qF $'\e[1m\e[38;5;231m\e[48;5;160mNode 2: Paging SysOp' <<<"$coloured" ||
  fail "bravo's node 2 not in a paging look"
# A change on the host reaches its open list.
"$USERNET_SIM" set bravo.dat --node 4 --status D --name "OLA HANSEN" >/dev/null
wait_for "Node 4: $("$KORVANE2_STATUS" bravo.dat | sed -n 's/^Node 4: //p')"
# Go to Node and N work in a host's nodes as in the local list.
on_screen "Node 33:" && fail "node 33 is on the screen before Go to Node"
keys 3 3 Enter
wait_gone "Go to Node"
wait_for "Node 33: NoCaller"
on_screen "Node 2: Paging SysOp" && fail "the list did not move to node 33"
keys n
wait_for "Node 2: Paging SysOp, EVA NOVAK"
# No action on a remote host: each says why, and nothing is written.
before=$(sha256sum <bravo.dat)
for key in x Enter; do
  keys "$key"
  wait_for "bravo is only watched from here:"
  keys Enter
  wait_gone "bravo is only watched from here:"
done
[ "$(sha256sum <bravo.dat)" = "$before" ] || fail "bravo's usernet file changed"
# / searches the host's nodes by their records, as in the local list: the
# city is on no line, node 38 is selected, the count is in the title, and
# Esc goes back to node 2, leaving the host's nodes open.
keys /
wait_for "Find:"
keys -l tromsdal
wait_for "Korvane/2 v1.12 - bravo (read-only)  find: 1 match"
wait_for "Node 38: In DOOR, KARI BERG, TROMSDAL"
[ "$(selected_node)" = "Node 38" ] || fail "/ tromsdal did not select node 38: $(selected_node)"
keys Escape
wait_gone "Find:"
wait_for "Node 2: Paging SysOp, EVA NOVAK"
[ "$(selected_node)" = "Node 2" ] || fail "Esc did not go back to node 2: $(selected_node)"
wait_gone "find: 1 match"
keys Escape
wait_for "Korvane/2 v1.12 - hosts"
wait_for "bravo:   live, 40 nodes, 3 callers, 1 paging"

# The stopped host is shown down with its last counts, then live again.
kill -TERM "$charlie"
wait "$charlie" || true
wait_for "charlie: down since" 10
wait_for ", not current, 2 nodes, 0 callers, 0 paging, 0 waiting for a drop, 0 probably hung"
export_host charlie "$port_c"
wait_for "charlie: live, 2 nodes" 40
# A host whose exporter cannot read its file says so, and needs the sysop.
mv charlie.dat charlie.away
wait_for "charlie: live, usernet file unreadable on the host ("
[ "$(row_of 'charlie:')" -lt "$(row_of 'alpha:')" ] || fail "the unreadable host not before alpha"

# No secret on screen or in the command line.
on_screen "$token" && fail "the token is on screen"
pid=$(korvane_pid)
tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF "tok-" && fail "a token in korvane2's command line"

keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
assert_terminal_restored
echo "host_list: ok"
