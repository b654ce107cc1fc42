#!/usr/bin/env bash
# The Debian package as a sysop gets it: scripts/package builds it (into WORK, a
# folder of this build's own, so a release build or package of the developer's
# is never touched), lintian judges it, dpkg installs it into a scratch root and
# removes it again. What it must hold is derived from what `cmake --install`
# puts in a staging folder, so whatever gets an install() rule is checked too.
# usage: deb_package.sh SOURCE_DIR WORK VERSION
set -euo pipefail
src=$1
work=$2
version=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "== $*"; }

step "build the package"
mkdir -p "$work"
# Niced: the tests that run beside it wait on real time.
nice -n 10 "$src/scripts/package" "$work"
debs=("$work"/korvane2_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one korvane2_*.deb in $work, found: ${debs[*]}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "korvane2_${version}_${arch}.deb" ] || fail "package file is $(basename "$deb")"

step "the package's build is of the programs alone"
# Tests and benchmarks off: no test library is part of the build (and so tmux,
# which only the tests' support looks for, is not needed to configure it).
! grep -Eq 'korvane_(test|bench)_' "$work/release/build.ninja" ||
    fail "the package's build has test or benchmark libraries: $(grep -Eo 'korvane_(test|bench)_[a-z_]+' "$work/release/build.ninja" | sort -u | tr '\n' ' ')"

step "lintian"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reports errors or warnings"

step "control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = korvane2 ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project says $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), dpkg says $arch"
for f in Maintainer Section Priority Description Depends; do
    [ -n "$(field "$f")" ] || fail "no $f field"
done
# The Description names every program the package holds, and the page.
description=$(field Description)
programs=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./usr/bin/||p')
for name in $programs "web page"; do
    grep -qF -- "$name" <<<"$description" || fail "the Description does not name $name"
done
# The package names, alternatives included, versions dropped.
deps=$(field Depends | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' | sort -u)
# The binaries link the C++ runtime and ncursesw: shlibdeps must have said so.
for lib in libc6 libstdc++6 libncursesw6; do
    grep -qxF "$lib" <<<"$deps" || fail "Depends lacks $lib: $(field Depends)"
done
# The unit's maintainer scripts and nothing else: no script creates a user.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums postinst postrm prerm " ] || fail "control archive holds: $control"
# Installing enables and starts nothing: the only enable is of a unit that was
# enabled before an upgrade, and nothing is started at all.
scripts=$work/scripts
rm -rf "$scripts"
mkdir -p "$scripts"
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$scripts"
code=$(sed 's/#.*//' "$scripts/postinst" "$scripts/prerm" "$scripts/postrm" | grep -v '^[[:space:]]*$')
! grep -Eq 'deb-systemd-invoke +(start|restart)|systemctl .*(start|enable)' <<<"$code" ||
    fail "a maintainer script starts or enables the unit"
# deb-systemd-helper enable only inside the test of a unit that was enabled.
grep -B1 'deb-systemd-helper enable' <<<"$code" | grep -q 'was-enabled' ||
    fail "postinst enables the unit without asking whether it was enabled"

step "contents against cmake --install"
staging=$work/staging
rm -rf "$staging"
DESTDIR=$staging cmake --install "$work/release" --prefix /usr >/dev/null
# What the package holds: the installed files, man pages gzipped, and the changelog.
expected=$work/expected.txt
actual=$work/actual.txt
(cd "$staging" && find . ! -type d | sed 's|^\./|/|') |
    sed '\|^/usr/share/man/|{/\.gz$/!s/$/.gz/}' |
    { cat; echo /usr/share/doc/korvane2/changelog.gz; } | sort >"$expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort >"$actual"
diff -u "$expected" "$actual" || fail "package contents differ from the install rules"
for path in /usr/bin/korvane2 /usr/bin/korvane2-status /usr/bin/korvane2-node /usr/bin/usernet-sim \
    /usr/share/man/man1/korvane2-node.1.gz \
    /usr/share/doc/korvane2/copyright /usr/share/doc/korvane2/README.md; do
    grep -qx "$path" "$actual" || fail "package lacks $path"
done
# Every example of the tree reaches the package's examples, each folder of
# them where the README and the man pages say: new ones that a merge brings too.
examples=/usr/share/doc/korvane2/examples
for pair in "docs/prometheus:" "docs/grafana:" "docs/on-page:/on-page" \
    "docs/systemd:/korvane2-export.service.d"; do
    from=${pair%%:*} to=$examples${pair#*:}
    [ -d "$src/$from" ] || fail "$from is not in the tree"
    for file in "$src/$from"/*; do
        grep -qx "$to/$(basename "$file")" "$actual" ||
            fail "$from/$(basename "$file") is in the tree but not in the package as $to/$(basename "$file")"
    done
done
while IFS= read -r unit; do
    grep -Eq "^(/usr)?/lib/systemd/system/$(basename "$unit")\$" "$actual" ||
        fail "$unit is in the tree but not in the package"
done < <(find "$src" -path "$src/build" -prune -o -name '*.service' -print)
# A drop-in that clears the unit's ExecStart= still takes its arguments.
for dropin in "$src"/docs/systemd/*.conf; do
    if grep -qx 'ExecStart=' "$dropin"; then
        grep -q '\$KORVANE2_EXPORT_ARGS' "$dropin" ||
            fail "$(basename "$dropin") replaces ExecStart= and drops KORVANE2_EXPORT_ARGS"
    fi
done
# Every program has its man page.
while IFS= read -r bin; do
    grep -qx "/usr/share/man/man1/$(basename "$bin").1.gz" "$actual" || fail "no man page for $bin"
done < <(grep '^/usr/bin/' "$actual")

step "install into a scratch root"
root=$work/root
rm -rf "$root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The scratch root's database holds this machine's entries for the packages
# the package depends on, so dpkg checks the dependencies against what is
# really installed here, versions included.
for dep in $deps; do
    dpkg-query -s "$dep" >>"$root/var/lib/dpkg/status" 2>/dev/null ||
        fail "dependency $dep is not installed on this machine"
    echo >>"$root/var/lib/dpkg/status"
    touch "$root/var/lib/dpkg/info/$(dpkg-query -W -f='${binary:Package}' "$dep").list"
done
# As root in CI dpkg can own files by root in the scratch root; elsewhere
# fakeroot lets it pretend.
dpkg_root() {
    local as=()
    [ "$(id -u)" -ne 0 ] && as=(fakeroot)
    # The scripts run from outside the root, as on a host being bootstrapped,
    # with DPKG_ROOT naming it; systemd is not running for this root.
    "${as[@]}" dpkg --root="$root" --log="$work/dpkg.log" --force-not-root \
        --force-script-chrootless "$@"
}
dpkg_root -i "$deb"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' korvane2)" = "install ok installed" ] ||
    fail "korvane2 is not installed in the scratch root"
# Nothing but the package's files and deb-systemd-helper's record of what
# enabling the unit would link: no enabled unit, no user, no other file.
helper_state=/var/lib/systemd/deb-systemd-helper-enabled/korvane2-export.service.dsh-also
(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*' | sed 's|^\./|/|' | sort) >"$work/installed.txt"
diff -u <({ cat "$actual"; echo "$helper_state"; } | sort) "$work/installed.txt" ||
    fail "installing made files the package does not list"
grep -qx /etc/systemd/system/multi-user.target.wants/korvane2-export.service "$root$helper_state" ||
    fail "deb-systemd-helper recorded no enablement link: $(cat "$root$helper_state")"

step "run what was installed"
out=$("$root/usr/bin/korvane2" --version </dev/null) || fail "korvane2 --version failed"
[ "$out" = "korvane2 v$version" ] || fail "korvane2 --version says '$out', the package is $version"
out=$("$root/usr/bin/korvane2-status" --help </dev/null) || fail "korvane2-status --help failed"
grep -q korvane2-status <<<"$out" || fail "korvane2-status --help says: $out"
while IFS= read -r bin; do
    "$root$bin" --help </dev/null >/dev/null || fail "$bin --help failed"
    file -b "$root$bin" | grep -q ', stripped' || fail "$bin is not stripped: $(file -b "$root$bin")"
done < <(grep '^/usr/bin/' "$actual")

step "man pages"
pages=0
while IFS= read -r page; do
    # Any troff warning at a fixed width fails the page, as a garbled line would.
    warnings=$(MANPAGER=cat PAGER=cat MANWIDTH=80 LC_ALL=C.UTF-8 \
        man --warnings -l "$root$page" 2>&1 >"$work/page.txt" </dev/null) ||
        fail "man -l $page failed: $warnings"
    [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
    name=$(basename "$page" .1.gz)
    grep -q "^NAME" "$work/page.txt" && grep -q "$name" "$work/page.txt" ||
        fail "man -l $page shows no NAME section for $name"
    pages=$((pages + 1))
done < <(grep '^/usr/share/man/' "$actual")
[ "$pages" -ge 3 ] || fail "only $pages man pages"

step "changelog"
changes=$work/changelog.txt
zcat "$root/usr/share/doc/korvane2/changelog.gz" >"$changes" || fail "no changelog.gz"
[ "$(dpkg-parsechangelog -l "$changes" -S Version)" = "$version" ] ||
    fail "the changelog's newest entry is $(dpkg-parsechangelog -l "$changes" -S Version), not $version"
[ "$(dpkg-parsechangelog -l "$changes" -S Maintainer)" = "$(field Maintainer)" ] ||
    fail "the changelog is signed by $(dpkg-parsechangelog -l "$changes" -S Maintainer), not the Maintainer"
# Each entry says what its version added: at least one item of its own.
entries=$(dpkg-parsechangelog -l "$changes" --all -S Version | wc -l)
items=$(dpkg-parsechangelog -l "$changes" --all --format rfc822 |
    awk '/^Version:/ { v = $2 } /^ +\*/ { n[v]++ } END { for (k in n) c++; print c + 0 }')
[ "$entries" -ge 1 ] && [ "$items" = "$entries" ] ||
    fail "of $entries changelog entries, $items say what their version added"

step "paths named in the README and the man pages"
texts=()
while IFS= read -r page; do
    name=$(basename "$page" .1.gz)
    MANPAGER=cat PAGER=cat MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$root$page" >"$work/$name.txt" 2>/dev/null </dev/null
    texts+=("$work/$name.txt")
done < <(grep '^/usr/share/man/' "$actual")
/usr/bin/python3 "$src/tests/package/named_paths.py" "$src" "$actual" \
    "$root/usr/share/doc/korvane2/README.md" "${texts[@]}" || fail "a path named is not in the package"

step "systemd units"
units=$(grep -E '^(/usr)?/lib/systemd/system/[^/]+\.(service|socket|timer|path)$' "$actual" || true)
if [ -n "$units" ]; then
    command -v systemd-analyze >/dev/null || fail "the package has units but systemd-analyze is missing"
    # A copy of the scratch root with this machine's units beside the package's,
    # so the targets a unit is ordered after exist, and with its executables and
    # man pages looked up in the package's files.
    verify=$work/verify-root
    rm -rf "$verify"
    cp -a "$root" "$verify"
    mkdir -p "$verify/usr/lib/systemd/system"
    cp -an /usr/lib/systemd/system/. "$verify/usr/lib/systemd/system/"
    for unit in $units; do
        MANPATH=$verify/usr/share/man systemd-analyze verify --root="$verify" "$verify$unit" ||
            fail "systemd-analyze verify rejects $unit"
    done
    # The drop-ins the man page and the README give, as the package installs
    # them: each one on its own, then all at once, beside the exporter's unit.
    # A drop-in naming a program that is not there is the control: verify
    # must reject it, or it did not read the drop-ins at all.
    unit=/usr/lib/systemd/system/korvane2-export.service
    examples=/usr/share/doc/korvane2/examples/korvane2-export.service.d
    dropins=$verify/etc/systemd/system/korvane2-export.service.d
    verify_dropins() {
        rm -rf "$dropins"
        mkdir -p "$dropins"
        cp "$@" "$dropins/"
        MANPATH=$verify/usr/share/man systemd-analyze verify --root="$verify" "$verify$unit"
    }
    recipes=("$verify$examples"/*.conf)
    [ ${#recipes[@]} -ge 3 ] && [ -f "${recipes[0]}" ] || fail "the package has no drop-ins in $examples"
    for recipe in "${recipes[@]}"; do
        verify_dropins "$recipe" || fail "systemd-analyze verify rejects the drop-in $(basename "$recipe")"
    done
    verify_dropins "${recipes[@]}" || fail "systemd-analyze verify rejects the drop-ins together"
    printf '[Service]\nExecStart=\nExecStart=/usr/bin/korvane2-export-not-there\n' >"$work/control.conf"
    if verify_dropins "$work/control.conf" >/dev/null 2>&1; then
        fail "systemd-analyze verify took a drop-in naming a missing program: it reads no drop-ins"
    fi
    # Each drop-in is given word for word in the README and in the man page.
    MANPAGER=cat PAGER=cat MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$verify/usr/share/man/man1/korvane2-export.1.gz" \
        2>/dev/null | sed 's/^[[:space:]]*//' >"$work/export-page.txt"
    for recipe in "${recipes[@]}"; do
        while IFS= read -r line; do
            want=$(sed 's/^[[:space:]]*//' <<<"$line")
            [ -n "$want" ] || continue
            grep -qxF -- "$want" <(sed 's/^[[:space:]]*//' "$src/README.md") ||
                fail "README lacks this line of $(basename "$recipe"): $line"
            grep -qxF -- "$want" "$work/export-page.txt" ||
                fail "korvane2-export(1) lacks this line of $(basename "$recipe"): $line"
        done <"$recipe"
    done
    rm -rf "$verify"
else
    echo "(the package holds no systemd unit)"
fi

step "enable, remove, purge"
# The sysop enables the unit as on any host (systemd need not run for that).
wants=/etc/systemd/system/multi-user.target.wants/korvane2-export.service
systemctl --root="$root" enable korvane2-export.service >/dev/null 2>&1 ||
    fail "systemctl --root enable korvane2-export.service failed"
[ -L "$root$wants" ] || fail "enabling the unit made no $wants"
dpkg_root --remove korvane2
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' korvane2 2>/dev/null || true)
[ "$status" = "deinstall ok config-files" ] || fail "after dpkg -r korvane2 is $status"
while IFS= read -r path; do
    [ ! -e "$root$path" ] || fail "dpkg -r left $path"
done <"$actual"
dpkg_root --purge korvane2
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' korvane2 2>/dev/null || true)
[[ "$status" != *installed* ]] || fail "korvane2 is still $status"
[ ! -L "$root$wants" ] || fail "the purge left the enablement link $wants"
# No file or link of the package, of its enablement or of the helper's record
# is left; only folders that systemctl and deb-systemd-helper keep for every
# unit may stay, empty.
left=$(cd "$root" && find . -mindepth 1 ! -type d ! -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "removing the package left: $left"
left=$(cd "$root" && find . -mindepth 1 -type d ! -empty ! -path ./var ! -path ./var/lib \
    ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*' ! -path ./etc ! -path ./etc/systemd \
    ! -path ./etc/systemd/system ! -path ./var/lib/systemd)
[ -z "$left" ] || fail "removing the package left folders with something in them: $left"
echo "package ok: $(basename "$deb")"
