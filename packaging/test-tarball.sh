#!/usr/bin/env bash
# Builds the portable tarball (the portable preset) under umask 077 and checks it: fully static
# programs that need no shared library, not even the C library, so they run on any Linux of their
# architecture; both answer an example; the manual pages and the licence are there; every folder
# is rwxr-xr-x, as it is in an install by `cmake --install` under the same umask.
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0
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
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tar -xzf "$tarball" -C "$scratch"
top=$(ls -d "$scratch"/costtools-*)

answer() { printf '%s' "$2" | "$top/bin/$1"; }
for name in streamcost linecost; do
    program=$top/bin/$name
    check "$name needs no shared library" bash -c '! readelf -dW "$1" | grep -q NEEDED' _ "$program"
    check "$name has no program interpreter" bash -c '! readelf -lW "$1" | grep -q INTERP' _ "$program"
    check "$name is position-independent, so report offsets stay addr2line's addresses" \
        grep -q 'DYN (Position-Independent Executable' <<<"$(readelf -h "$program")"
    check "the manual page of $name is there" test -f "$top/share/man/man1/$name.1.gz"
done
check "streamcost answers 4" test "$(answer streamcost $'3 2 5 010\n')" = 4
check "linecost answers 4" test "$(answer linecost $'4 10 3\n0000\n')" = 4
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
echo "test-tarball: $(basename "$tarball") holds static programs that run"
