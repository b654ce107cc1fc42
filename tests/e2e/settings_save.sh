#!/usr/bin/env bash
# Settings saved at quit by an unprivileged user, in every kind of place a
# plain open-for-writing would work: the record lands, and the file keeps its
# owner, group, mode and links. Where a new file can stand in for the old one
# faithfully it is replaced whole (a new inode); elsewhere it is written in
# place (the same inode).
source "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || fail "needs root, to set up files of other owners"
command -v setpriv >/dev/null || fail "setpriv (util-linux) is missing"
user=65534 group=65534 other_group=100
base=$E2E_DIR
chmod 755 "$base"
"$USERNET_SIM" create "$base/usernet.dat" --nodes 2 >/dev/null
chmod 666 "$base/usernet.dat"

# run_case NAME EXPECT(replaced|in-place) OWNER GROUP MODE LINKS [EXTRA_GROUPS]
# with $dir set up and $ini the file the settings live in.
run_case() {
  local name=$1 expect=$2 owner=$3 grp=$4 mode=$5 links=$6 extra=${7:-}
  local before inode
  cp "$ini" "$base/before.ini"
  # Held open, so that a replaced file's inode number cannot come back for
  # the file that replaces it (the quit saves twice).
  exec 9<"$ini"
  inode=$(stat -c %i "$ini")
  E2E_DIR=$dir PANE_DIR=$dir
  PANE_SOCKET="korvane2-e2e-$$-$name"
  if [ -n "$extra" ]; then
    E2E_PREFIX="setpriv --reuid=$user --regid=$group --groups=$extra"
  else
    E2E_PREFIX="setpriv --reuid=$user --regid=$group --clear-groups"
  fi
  start 80 25
  wait_for "Node 2: NoCaller (clear)"
  keys F3
  [ "$(wait_exit)" = 0 ] || fail "$name: exit status not 0"
  on_screen "Unable to open ini file." && fail "$name: the save failed"
  pane_stop
  cmp -s "$ini" "$base/before.ini" && fail "$name: the record was not saved"
  [ "$(stat -c %s "$ini")" = 698 ] || fail "$name: not 698 bytes"
  [ "$(stat -c %u:%g:%a:%h "$ini")" = "$owner:$grp:$mode:$links" ] ||
    fail "$name: owner, group, mode, links $(stat -c %u:%g:%a:%h "$ini"), not $owner:$grp:$mode:$links"
  if [ "$expect" = in-place ]; then
    [ "$(stat -c %i "$ini")" = "$inode" ] || fail "$name: replaced, not written in place"
  else
    [ "$(stat -c %i "$ini")" != "$inode" ] || fail "$name: written in place, not replaced"
  fi
  exec 9<&-
  ls -A "$dir" | grep -q '^\.korvane2\.ini\.' && fail "$name: a temporary file was left"
  echo "$name: ok"
}

settings() {  # settings FILE: a record the quit will change (it stores the frame's handles)
  "$USERNET_SIM" settings "$1" --usernet "$base/usernet.dat" --interval 250 --priority 0 \
    --x 0 --y 32 --cx 474 --cy 340
}

# A writable file in a folder its user cannot write.
dir=$base/ro-folder; mkdir -m 755 "$dir"; ini=$dir/korvane2.ini
settings "$ini"; chown $user:$group "$ini"; chmod 640 "$ini"
run_case ro-folder in-place $user $group 640 1

# A symbolic link to such a file.
dir=$base/link; mkdir -m 755 "$dir" "$base/elsewhere"; ini=$base/elsewhere/real.ini
settings "$ini"; chown $user:$group "$ini"; chmod 600 "$ini"
ln -s ../elsewhere/real.ini "$dir/korvane2.ini"
run_case symlink in-place $user $group 600 1
[ -L "$dir/korvane2.ini" ] || fail "symlink: the link was replaced"

# A file with a second hard link, in a folder its user may write.
dir=$base/hard; mkdir -m 755 "$dir"; chown $user:$group "$dir"; ini=$dir/korvane2.ini
settings "$ini"; chown $user:$group "$ini"; chmod 644 "$ini"; ln "$ini" "$dir/other.ini"
run_case hard-link in-place $user $group 644 2
cmp -s "$ini" "$dir/other.ini" || fail "hard-link: the other link does not hold the record"

# Another owner, writable through the group: a new file could not keep the owner.
dir=$base/owner; mkdir -m 755 "$dir"; chown $user:$group "$dir"; ini=$dir/korvane2.ini
settings "$ini"; chown 0:$group "$ini"; chmod 664 "$ini"
run_case other-owner in-place 0 $group 664 1

# Another group that the user is a member of: kept on a new file.
dir=$base/group; mkdir -m 755 "$dir"; chown $user:$group "$dir"; ini=$dir/korvane2.ini
settings "$ini"; chown $user:$other_group "$ini"; chmod 640 "$ini"
run_case other-group replaced $user $other_group 640 1 $other_group

# The plain case: the user's own file in the user's own folder.
dir=$base/own; mkdir -m 755 "$dir"; chown $user:$group "$dir"; ini=$dir/korvane2.ini
settings "$ini"; chown $user:$group "$ini"; chmod 604 "$ini"
run_case own replaced $user $group 604 1
echo "settings save: ok"
