#!/usr/bin/env bash
# The command line: --help (the keys, the man page) and --version exit 0,
# anything else is a usage error (a file argument says where the path goes),
# and with no terminal the program says why and exits 1.
set -euo pipefail
: "${KORVANE2:?path to korvane2}"
fail() { echo "FAIL: $*" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

out=$("$KORVANE2" --help) || fail "--help exit status"
grep -q "^usage: korvane2" <<<"$out" || fail "--help: $out"
grep -q "man korvane2" <<<"$out" || fail "--help names no man page: $out"
for key in "--scan" "--hung-after" "Alt+S" "F3" "Enter" "Alt+H" "Alt+A" "F10" "next node that needs the sysop" "G, 1-9"; do
  grep -qF -- "$key" <<<"$out" || fail "--help does not list $key"
done
[ "$("$KORVANE2" --version)" = "korvane2 v1.12" ] || fail "--version"

status=0
"$KORVANE2" --bogus >/dev/null 2>"$dir/err" || status=$?
[ "$status" = 64 ] || fail "unknown argument gave $status"
grep -q "^usage: korvane2" "$dir/err" || fail "no usage on stderr"
grep -q "^korvane2: unknown option --bogus" "$dir/err" || fail "the unknown option is not named"

# A path where the monitor takes none: one line says where the path goes.
status=0
"$KORVANE2" /srv/bbs/usernet.dat >/dev/null 2>"$dir/err" || status=$?
[ "$status" = 64 ] || fail "a file argument gave $status"
[ "$(grep -c "korvane2.ini in the current folder" "$dir/err")" = 1 ] ||
  fail "no line on korvane2.ini: $(cat "$dir/err")"
grep -q "^usage: korvane2" "$dir/err" || fail "no usage after a file argument"

status=0
"$KORVANE2" --trail "$dir/no/such/folder/trail.json" >/dev/null 2>"$dir/err" || status=$?
[ "$status" = 64 ] || fail "a trail file that cannot be opened gave $status"
grep -q "^korvane2: $dir/no/such/folder/trail.json: No such file or directory" "$dir/err" ||
  fail "trail stderr: $(cat "$dir/err")"

# A trail that is no regular file is refused at once with the reason: a FIFO
# (with no reader, or one that never reads) would hold open() or a write for
# ever, and end the program with SIGPIPE once its reader went.
mkfifo "$dir/trail.fifo"
for trail in "$dir/trail.fifo" reader /dev/full; do
  held=
  if [ "$trail" = reader ]; then
    trail=$dir/trail.fifo
    exec 3<>"$trail"   # a reader that never reads (opened at once, read and write)
    held=1
  fi
  status=0
  timeout 20 "$KORVANE2" --trail "$trail" >/dev/null 2>"$dir/err" </dev/null 3>&- || status=$?
  [ -z "$held" ] || exec 3>&-
  [ "$status" = 64 ] || fail "--trail $trail gave $status (124: it waited)"
  [ "$(cat "$dir/err")" = "korvane2: $trail: not a regular file" ] || fail "--trail $trail: $(cat "$dir/err")"
done

# --hung-after takes whole minutes from 0 to 1440; anything else is a usage error.
for bad in x -1 1441 ""; do
  status=0
  "$KORVANE2" --hung-after "$bad" >/dev/null 2>"$dir/err" || status=$?
  [ "$status" = 64 ] || fail "--hung-after '$bad' gave $status"
  grep -q "^korvane2: --hung-after takes minutes from 0 to 1440" "$dir/err" ||
    fail "--hung-after '$bad': $(cat "$dir/err")"
done
status=0
"$KORVANE2" --hung-after >/dev/null 2>"$dir/err" || status=$?
[ "$status" = 64 ] || fail "--hung-after with no minutes gave $status"

status=0
"$KORVANE2" </dev/null >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 1 ] || fail "no terminal gave $status"
[ "$(wc -l <"$dir/err")" = 1 ] || fail "expected one line on stderr: $(cat "$dir/err")"
grep -q "^korvane2: " "$dir/err" || fail "stderr: $(cat "$dir/err")"
[ ! -e korvane2.ini ] || fail "korvane2.ini written without a terminal"
echo "command line: ok"
