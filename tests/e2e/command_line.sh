#!/usr/bin/env bash
# The command line: --help and --version exit 0, anything else is a usage
# error, and with no terminal the program says why and exits 1.
set -euo pipefail
: "${KORVANE2:?path to korvane2}"
fail() { echo "FAIL: $*" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

out=$("$KORVANE2" --help) || fail "--help exit status"
grep -q "^usage: korvane2" <<<"$out" || fail "--help: $out"
[ "$("$KORVANE2" --version)" = "korvane2 v1.12" ] || fail "--version"

status=0
"$KORVANE2" --bogus >/dev/null 2>"$dir/err" || status=$?
[ "$status" = 64 ] || fail "unknown argument gave $status"
grep -q "^usage: korvane2" "$dir/err" || fail "no usage on stderr"

status=0
"$KORVANE2" --trail "$dir/no/such/folder/trail.json" >/dev/null 2>"$dir/err" || status=$?
[ "$status" = 64 ] || fail "a trail file that cannot be opened gave $status"
grep -q "^korvane2: $dir/no/such/folder/trail.json: No such file or directory" "$dir/err" ||
  fail "trail stderr: $(cat "$dir/err")"

status=0
"$KORVANE2" </dev/null >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 1 ] || fail "no terminal gave $status"
[ "$(wc -l <"$dir/err")" = 1 ] || fail "expected one line on stderr: $(cat "$dir/err")"
grep -q "^korvane2: " "$dir/err" || fail "stderr: $(cat "$dir/err")"
[ ! -e korvane2.ini ] || fail "korvane2.ini written without a terminal"
echo "command line: ok"
