#!/usr/bin/env bash
# Tags and questions in the real binary, traced: Space on three nodes then X
# and Yes writes exactly those three records (three pwrite64 of 189 bytes at
# their offsets) and U puts all three back byte for byte. Questions default
# to No: Enter, keys sent with the action's key before its box shows, and a
# paste in the main window write nothing. A node whose caller changes
# between the question and Yes gets a second question.
source "$(dirname "$0")/lib.sh"
file=$E2E_DIR/usernet.dat
trace=$E2E_DIR/trace
base=10 size=189 nodes=12

"$USERNET_SIM" create "$file" --nodes $nodes >/dev/null
for ((k = 1; k <= nodes; k++)); do
  "$USERNET_SIM" set "$file" --node $k --status D --name "CALLER $k" --city OSLO --time 01:02:03
done
write_settings "$file" --interval 100 --priority 0
cat > "$E2E_DIR/korvane2-traced" <<WRAP
#!/bin/sh
# Leaks cannot be looked for under ptrace (the asan build).
exec strace -f -qq -o "$trace" -E ASAN_OPTIONS=detect_leaks=0 -e trace=pwrite64 "$KORVANE2"
WRAP
chmod +x "$E2E_DIR/korvane2-traced"
KORVANE2=$E2E_DIR/korvane2-traced

offset() { echo $((base + ($1 - 1) * size)); }
record_writes() { grep -c "pwrite64(.*, $size, [0-9]*) = $size" "$trace" || true; }
unchanged() { cmp -s "$file" "$E2E_DIR/before.dat" || fail "$1: the usernet file was written"; }
goto() { keys "$1" Enter; wait_gone "Go to Node"; }

start 80 25
wait_for "Node 12: In DOOR, CALLER 12"
cp "$file" "$E2E_DIR/before.dat"

# Three tagged, one question naming how many and the first few.
for k in 3 5 9; do goto $k; keys Space; done
wait_for "3 tagged"
on_screen "* Node 5: In DOOR" || fail "no mark on node 5"
keys x
wait_for "Drop 3 tagged nodes to DOS now?"
on_screen "node 3 (CALLER 3), node 5 (CALLER 5), node 9 (CALLER 9)" || fail "the nodes are not named"
keys y
wait_for "* Node 9: Drop to DOS NOW!"
wait_for "* Node 3: Drop to DOS NOW!"
[ "$(record_writes)" = 3 ] || fail "$(record_writes) record writes, not 3: $(cat "$trace")"
for k in 3 5 9; do
  grep -q "pwrite64(.*, $size, $(offset $k)) = $size" "$trace" || fail "node $k not written"
done
for k in 1 2 4 6 7 8 10 11 12; do
  cmp -s <(od -An -v -tx1 -j "$(offset $k)" -N $size "$file") \
    <(od -An -v -tx1 -j "$(offset $k)" -N $size "$E2E_DIR/before.dat") || fail "node $k changed"
done
keys u
wait_for "Put the 3 nodes of the last tagged action back as they were before it?"
keys y
wait_for "* Node 9: In DOOR"
wait_for "* Node 3: In DOOR"
unchanged "undo of the batch"
keys z
wait_gone "3 tagged"

# answer typed | what it is
goto 7
rows=(
  "Enter|Enter on the question (No is the default)"
  "xy|x and y sent before the box showed"
)
for row in "${rows[@]}"; do
  IFS='|' read -r send what <<<"$row"
  if [ "$send" = Enter ]; then
    keys x
    wait_for "Drop node 7 (CALLER 7) to DOS now?"
    keys Enter
  else
    keys -l "$send"
    wait_for "Drop node 7 (CALLER 7) to DOS now?"
    unchanged "$what"
    keys Escape
  fi
  wait_gone "Drop node 7 (CALLER 7)"
  unchanged "$what"
done

# A paste in the main window is no keys: "proxy" would filter, recycle,
# take offline and drop.
pane_tmux set-buffer -b paste proxy
pane_tmux paste-buffer -p -b paste -t "$PANE_SESSION"
keys '?'  # after the paste: once this shows, the paste has been read
wait_for "Korvane/2 keys"
keys Escape
wait_gone "Korvane/2 keys"
on_screen "filter:" && fail "the paste filtered the list"
on_screen "?" && on_screen "(CALLER 7)" && fail "the paste asked a question"
unchanged "a paste of proxy"

# The caller changes between the question and Yes: asked again, by name.
keys x
wait_for "Drop node 7 (CALLER 7) to DOS now?"
"$USERNET_SIM" set "$file" --node 7 --name "NEW CALLER"
cp "$file" "$E2E_DIR/before.dat"
keys y
wait_for "Drop node 7 (NEW CALLER) to DOS now?"
unchanged "the first Yes, for a caller gone"
keys y
wait_for "Node 7: Drop to DOS NOW!, NEW CALLER"
keys F3
[ "$(wait_exit)" = 0 ] || fail "exit status not 0"
echo "tagged actions and questions: ok"
