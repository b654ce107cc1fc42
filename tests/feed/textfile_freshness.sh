# --textfile over time: a start removes the temporary files a killed exporter
# left (and nothing else), and the file is written again within a minute or
# so with a later time of the last read, though nothing in the usernet file
# changed: a dead exporter's file can be told by its age.
. "$(dirname "$0")/lib.sh"

usernet=$FEED_DIR/usernet.dat
textdir=$FEED_DIR/textfile
mkdir "$textdir"
make_usernet "$usernet"
head -c 100000 /dev/zero >"$textdir/.korvane2.prom.Ab3xYz" # as a SIGKILL mid-write leaves it
touch "$textdir/.korvane2.prom.other" "$textdir/notes.prom"

"$KORVANE2_EXPORT" --interval 1000 --textfile "$textdir" "$usernet" 2>"$FEED_DIR/export.err" &
started $!
wait_for 20 test -s "$textdir/korvane2.prom" || fail "no korvane2.prom"
[ ! -e "$textdir/.korvane2.prom.Ab3xYz" ] || fail "the temporary file was left"
[ -e "$textdir/.korvane2.prom.other" ] && [ -e "$textdir/notes.prom" ] || fail "removed a file not ours"
grep -qx "korvane2-export: --textfile $textdir: removed 1 temporary file(s) an earlier run left" \
  "$FEED_DIR/export.err" || fail "removal not said: $(cat "$FEED_DIR/export.err")"

read_at() { sed -n 's/^korvane2_last_read_timestamp_seconds \([0-9]*\)$/\1/p' "$textdir/korvane2.prom"; }
first=$(read_at)
[ -n "$first" ] || fail "no time of the last read in: $(cat "$textdir/korvane2.prom")"
later() { local now; now=$(read_at); [ -n "$now" ] && [ "$now" -gt "$first" ]; }
wait_for 120 later || fail "not written again with a later read time ($first)"
now=$(read_at)
[ $((now - first)) -ge 55 ] || fail "written again after $((now - first)) s with nothing changed"
echo PASS
