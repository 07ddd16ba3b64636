#!/usr/bin/env bash
# Builds the Debian package (the release build), unpacks it into a scratch root so that nothing on
# the machine changes, runs the installed programs on an example each and checks that man finds
# and formats their pages.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package

build=build/release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/costtools_${version}_$(dpkg --print-architecture).deb

failures=0
fail() {
    echo "test-deb: FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "test-deb: ok: $*"; }

expect_field() {  # expect_field FIELD VALUE
    local value
    value=$(dpkg-deb -f "$deb" "$1")
    if [[ $value == "$2" ]]; then pass "$1: $value"; else fail "$1 is \"$value\", not \"$2\""; fi
}

[[ -f $deb ]] || { fail "no package at $deb"; exit 1; }
expect_field Package costtools
expect_field Version "$version"
for field in Maintainer Description; do
    if [[ -n $(dpkg-deb -f "$deb" "$field") ]]; then pass "$field is set"; else fail "$field is empty"; fi
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

check_program() {  # check_program NAME INPUT ANSWER
    local name=$1 input=$2 answer=$3 program=$root/usr/bin/$1 out page
    if [[ ! -x $program ]]; then
        fail "$name is not in the package"
        return
    fi
    if out=$(printf '%s' "$input" | "$program") && [[ $out == "$answer" ]]; then
        pass "installed $name answers $answer"
    else
        fail "installed $name printed \"$out\" for $(printf '%q' "$input"), not \"$answer\""
    fi
    page=$(MANPATH=$root/usr/share/man man -w "$name" 2>&1) || true
    if [[ $page == "$root/usr/share/man/man1/$name.1"* ]]; then
        pass "man finds $page"
    else
        fail "man -w $name gave \"$page\""
    fi
    if grep -q "^\.TH .*\"costtools $version\"" "$page" 2>/dev/null; then
        pass "the page of $name names version $version"
    else
        fail "the page of $name does not name version $version"
    fi
    if MANPATH=$root/usr/share/man MANWIDTH=80 man -P cat "$name" 2>/dev/null | grep -q '^EXIT STATUS'; then
        pass "man formats the page of $name"
    else
        fail "man does not format the page of $name"
    fi
}

check_program streamcost $'3 2 5 010\n' 4
if [[ -f linecost/CMakeLists.txt ]]; then
    check_program linecost $'4 10 3\n0000\n' 4
else
    echo "test-deb: note: linecost is not in this tree yet; its checks are skipped"
fi

if ((failures)); then
    echo "test-deb: $failures check(s) failed" >&2
    exit 1
fi
echo "test-deb: the package installs and runs"
