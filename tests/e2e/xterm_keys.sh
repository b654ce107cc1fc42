#!/usr/bin/env bash
# A stock xterm (its default resources, a UTF-8 locale) under Xvfb, typed at
# with xdotool: korvane2 asks it for metaSendsEscape, so Alt+letter comes as
# Esc + letter (Alt+S opens Settings, Alt+X quits), and a letter such as ø or
# ó, which a stock xterm's eight-bit meta form would send for Alt+X and Alt+S,
# is a letter: in the main window it does nothing, in an entry field it is
# typed. At the end the xterm has its own metaSendsEscape (off) back.
# Also the looks of the classes in that xterm, in colour and under NO_COLOR,
# and the terminal's title counting the paging node. Screenshots go to
# $SCREENSHOTS (by default xterm-screenshots/ beside the build's bin/).
set -euo pipefail
: "${KORVANE2:?path to korvane2}"
: "${USERNET_SIM:?path to usernet-sim}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb xterm xdotool xwd convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps installs it)"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane2-xterm.XXXXXX")
shots=${SCREENSHOTS:-$(cd "$(dirname "$KORVANE2")/.." && pwd)/xterm-screenshots}
mkdir -p "$shots"
xvfb_pid=
xterm_pid=
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# A display of its own, on a local socket only (no TCP), that does not reset
# when one xterm has gone and the next is not yet there: Xvfb picks a free
# number and writes it to the descriptor.
exec 3>"$dir/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 800x480x24 >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
export DISPLAY=:$(head -1 "$dir/display")
# xterm's own defaults only: no user resources, no app-defaults of a user.
export XENVIRONMENT=/dev/null XAPPLRESDIR=/nonexistent
unset XUSERFILESEARCHPATH

file=$dir/usernet.dat
"$USERNET_SIM" create "$file" --nodes 8 >/dev/null
codes=(P X C D " " 0 Z A)
names=("ANN PAGE" "BO DROP" "CY CHAT" "DI DOOR" "" "" "ED ODD" "")
for k in $(seq 8); do
  "$USERNET_SIM" set "$file" --node "$k" --status "${codes[k - 1]}" --name "${names[k - 1]}"
done
"$USERNET_SIM" settings "$dir/korvane2.ini" --usernet "$file" --interval 100 --priority 0 \
  --x 0 --y 32 --cx 474 --cy 340

interval_of() {  # the interval stored in korvane2.ini: offset 150, 32-bit little-endian
  od -An -tu4 -j150 -N4 "$dir/korvane2.ini" | tr -d ' '
}

# run_xterm NAME [ENV...]: korvane2 in a fresh 80x25 xterm; waits until it has
# set the window's title.
run_xterm() {
  local name=$1
  shift
  rm -f "$dir/status"
  env LANG=C.UTF-8 LC_ALL=C.UTF-8 "$@" xterm -geometry 80x25+0+0 -title "$name" \
    -e sh -c 'cd "$1" && "$2"; echo $? > "$1/status"
      if [ -e "$1/read-keys" ]; then
        stty raw -echo; : > "$1/reading"; dd bs=1 count=2 2>/dev/null | od -An -tx1 > "$1/keys"
      fi' sh "$dir" "$KORVANE2" &
  xterm_pid=$!
  wid=
  for _ in $(seq 400); do
    wid=$(xdotool search --name "Korvane/2 v1.12" 2>/dev/null | head -1) && [ -n "$wid" ] && break
    sleep 0.05
  done
  [ -n "$wid" ] || fail "$name: korvane2 never titled its xterm"
  xdotool windowfocus --sync "$wid"
}

# wait_title TEXT: until the xterm's title is TEXT.
wait_title() {
  for _ in $(seq 400); do
    [ "$(xdotool getwindowname "$wid")" = "$1" ] && return 0
    sleep 0.05
  done
  fail "the title stayed \"$(xdotool getwindowname "$wid")\", not \"$1\""
}

wait_status() {
  for _ in $(seq 400); do [ -s "$dir/status" ] && { cat "$dir/status"; return 0; }; sleep 0.05; done
  fail "korvane2 did not end"
}

# shot NAME: the xterm's part of the screen as NAME.png. Only for people to
# look at; nothing is read back from it.
shot() {
  sleep 1  # let the last keys be drawn: the picture is not checked
  xwd -root -silent | convert xwd:- -crop 490x360+0+0 "$shots/$1.png"
}

# ---- Alt+S and Alt+X as xterm sends them ----
: > "$dir/read-keys"
run_xterm colour
wait_title "(1) Korvane/2 v1.12"   # node 1 pages: the terminal's title counts it
shot classes-colour
xdotool key Down                   # node 1, the paging line, selected
shot classes-colour-paging-selected
xdotool key oslash oacute          # letters: neither quits nor opens Settings
xdotool key alt+s                  # arrives as Esc s
shot settings-opened-by-alt-s
# The path field: the same character typed is a character there.
xdotool key End oacute
xdotool key Tab End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type 250
xdotool key Return
# The path with ó cannot be opened: the dialog says so; the box's OK.
shot settings-path-warning
xdotool key Return
xdotool key alt+x
[ "$(wait_status)" = 0 ] || fail "Alt+X did not quit with status 0"
[ "$(interval_of)" = 250 ] || fail "Alt+S did not open Settings: interval $(interval_of)"
grep -q "usernet.dat$(printf '\242')" "$dir/korvane2.ini" ||
  fail "U+00F3 typed in the path field did not stay a character"
# metaSendsEscape given back: Alt+X in the shell's xterm is the eight-bit form
# again (U+00F8 in UTF-8), not Esc x.
for _ in $(seq 400); do [ -e "$dir/reading" ] && break; sleep 0.05; done
[ -e "$dir/reading" ] || fail "the shell after korvane2 did not start reading keys"
xdotool key alt+x
for _ in $(seq 400); do [ -s "$dir/keys" ] && break; sleep 0.05; done
[ "$(tr -d ' \n' < "$dir/keys" 2>/dev/null)" = c3b8 ] ||
  fail "xterm's Alt+X after korvane2 sends $(cat "$dir/keys" 2>/dev/null), not c3 b8"
rm -f "$dir/read-keys"
wait "$xterm_pid" 2>/dev/null || true
xterm_pid=

# ---- The classes without colour, selected and not ----
"$USERNET_SIM" settings "$dir/korvane2.ini" --usernet "$file" --interval 100 --priority 0 \
  --x 0 --y 32 --cx 474 --cy 340
run_xterm no-color NO_COLOR=1
wait_title "(1) Korvane/2 v1.12"
shot classes-no-color
xdotool key Down
shot classes-no-color-paging-selected
xdotool key Down Down
shot classes-no-color-chat-selected
xdotool key Return                 # Node Edit: its fields show where they are
shot node-edit-no-color
xdotool key Escape
# Past the terminal's escape delay, so that F3's own escape sequence is not
# taken as the tail of Esc.
shot list-after-node-edit
xdotool key F3
[ "$(wait_status)" = 0 ] || fail "F3 did not quit with status 0"
echo "xterm keys: ok (screenshots in $shots)"
