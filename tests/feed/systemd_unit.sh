# The systemd unit as installed: systemd finds nothing wrong with it, and
# rates its hardening (a dynamic user, the file system read-only, no
# capabilities) "OK" or better.
. "$(dirname "$0")/lib.sh"
need systemd-analyze
root=$(cd "$(dirname "$0")/../.." && pwd)

mkdir -p "$FEED_DIR/man/man1"
cp "$root/docs/korvane2-export.1" "$FEED_DIR/man/man1/"
sed "s|@KORVANE2_EXPORT_BIN@|$KORVANE2_EXPORT|" "$root/tools/korvane2-export/korvane2-export.service.in" \
  >"$FEED_DIR/korvane2-export.service"
MANPATH="$FEED_DIR/man" systemd-analyze verify "$FEED_DIR/korvane2-export.service" \
  >"$FEED_DIR/verify.log" 2>&1 || fail "systemd-analyze verify: $(cat "$FEED_DIR/verify.log")"
grep -qx 'DynamicUser=yes' "$FEED_DIR/korvane2-export.service" || fail "no DynamicUser"
grep -qx 'ProtectSystem=strict' "$FEED_DIR/korvane2-export.service" || fail "no ProtectSystem=strict"
systemd-analyze security --offline=yes "$FEED_DIR/korvane2-export.service" >"$FEED_DIR/security.log" 2>&1 || true
level=$(sed -n 's/.*Overall exposure level for korvane2-export.service: \([0-9.]*\) .*/\1/p' "$FEED_DIR/security.log")
[ -n "$level" ] || fail "no exposure level: $(tail -3 "$FEED_DIR/security.log")"
awk "BEGIN { exit !($level <= 2.0) }" || fail "exposure level $level above 2.0"
echo PASS
