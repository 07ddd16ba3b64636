#!/usr/bin/env bash
# Builds the portable tarball (the portable preset) under umask 077 and checks it: fully static
# programs that need no shared library, not even the C library, so they run on any Linux of their
# architecture, hardened as the Debian package's are; both answer an example, run by another user
# from the tarball as root unpacked it under umask 077; the manual pages, dated as the
# changelog's top entry, and the licence are there; every folder, the top one included, has its own entry, rwxr-xr-x, as in an install by
# `cmake --install` under the same umask.
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0 skipped=0
check() {  # check DESCRIPTION COMMAND...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then
        echo "test-tarball: ok: $what"
    else
        echo "test-tarball: FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}

build=build/release
rm -f "$build"/costtools-*.tar.gz
(umask 077 && cmake --workflow --preset portable >/dev/null)
tarball=$(ls "$build"/costtools-*.tar.gz)
# Root unpacks it (through sudo when this is not root) and user nobody runs it; without root or
# sudo this user unpacks it and runs it, and the check as another user is skipped.
if ((EUID == 0)); then
    as_root=() as_nobody=(runuser -u nobody --)
elif sudo -n true 2>/dev/null; then
    as_root=(sudo -n) as_nobody=(sudo -n -u nobody)
else
    as_root=() as_nobody=()
fi
scratch=$(mktemp -d)
trap '"${as_root[@]}" rm -rf "$scratch"' EXIT
# Unpacked under the tightest umask: every mode must come from the archive's entries.
chmod 755 "$scratch"
"${as_root[@]}" sh -c 'umask 077 && tar -xzf "$1" -C "$2"' _ "$tarball" "$scratch"
top=$scratch/$(basename "$tarball" .tar.gz)
check "the tarball's first entry is its top folder, rwxr-xr-x" \
    grep -qx "drwxr-xr-x 0/0 0 .* $(basename "$top")/" <<<"$(tar -tvzf "$tarball" | head -1 | tr -s ' ')"

answer() { printf '%s' "$2" | "$top/bin/$1"; }
# One version, one date: the pages carry the date of debian/changelog's top entry, as the
# package's do, whenever the tarball is made.
release_date=$(LC_ALL=C date -u -d "$(sed -n '0,/^ -- /s/^ -- .*>  //p' debian/changelog)" '+%B %-d, %Y')
for name in streamcost linecost; do
    program=$top/bin/$name
    check "$name needs no shared library" bash -c '! readelf -dW "$1" | grep -q NEEDED' _ "$program"
    check "$name has no program interpreter" bash -c '! readelf -lW "$1" | grep -q INTERP' _ "$program"
    check "$name is position-independent, so report offsets stay addr2line's addresses" \
        grep -q 'DYN (Position-Independent Executable' <<<"$(readelf -h "$program")"
    check "the manual page of $name is there" test -f "$top/share/man/man1/$name.1.gz"
    check "the manual page of $name is dated $release_date, debian/changelog's date" \
        grep -qxF ".Dd $release_date" <(gzip -dc "$top/share/man/man1/$name.1.gz")
done
check "streamcost answers 4" test "$(answer streamcost $'3 2 5 010\n')" = 4
check "linecost answers 4" test "$(answer linecost $'4 10 3\n0000\n')" = 4

# Another user runs what root unpacked: no folder on the way may have been left drwx------.
if ((${#as_nobody[@]} == 0)); then
    echo "test-tarball: SKIPPED: unpacking as root and running as another user needs root or sudo"
    skipped=$((skipped + 1))
else
    check "user nobody runs the unpacked streamcost (answers 4)" \
        test "$(printf '3 2 5 010\n' | "${as_nobody[@]}" "$top/bin/streamcost")" = 4
fi

# The hardening of the release build, found in the programs themselves: the compiler's options in
# every compile unit of the project's code, the C library's checked functions linked in, and
# read-only relocations bound at start-up.
for name in streamcost linecost; do
    program=$top/bin/$name
    producers=$(readelf --debug-dump=info "$program" 2>/dev/null |
        grep -E 'DW_AT_producer.*GNU C\+\+20' || true)
    for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
        check "every C++20 unit of $name was compiled with $flag" \
            bash -c '[[ -n $2 ]] && ! grep -v -e "$1" <<<"$2" | grep -q .' _ "$flag" "$producers"
    done
    check "$name calls the C library's checked functions (_FORTIFY_SOURCE)" \
        grep -qE ' __[a-z_]+_chk$' <<<"$(readelf -sW "$program")"
    check "$name has RELRO" grep -q GNU_RELRO <<<"$(readelf -lW "$program")"
    check "$name binds now" grep -q 'BIND_NOW\|Flags:.* NOW' <<<"$(readelf -dW "$program")"
done
check "the copyright file is there" test -f "$top/share/doc/costtools/copyright"
check "every folder in the tarball (packed under umask 077) is rwxr-xr-x" \
    bash -c '! tar -tvzf "$1" | grep "^d" | grep -qv "^drwxr-xr-x "' _ "$tarball"

# cmake --install makes the folders it needs the same way, and leaves alone those already there.
mkdir -m 700 "$scratch/prefix"
(umask 077 && cmake --install "$build" --prefix "$scratch/prefix/costtools" >/dev/null)
check "every folder cmake --install made under umask 077 is rwxr-xr-x" \
    bash -c '! find "$1" -type d ! -perm 755 | grep -q .' _ "$scratch/prefix/costtools"
check "... and the folder that was there keeps its mode" test "$(stat -c %a "$scratch/prefix")" = 700

if ((failures)); then
    echo "test-tarball: $failures check(s) failed" >&2
    exit 1
fi
echo "test-tarball: $(basename "$tarball") holds static, hardened programs that run ($skipped check(s) skipped)"
