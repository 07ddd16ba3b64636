#!/usr/bin/env bash
# Builds the Debian package the way a Debian build would (the flags of dpkg-buildflags exported,
# full hardening), and checks what a packager checks, without changing the machine:
#   - lintian --pedantic finds no error and no warning (when lintian is installed);
#   - two builds of this commit in two build folders, under two umasks, are the same bytes, and
#     every folder in the packages is rwxr-xr-x;
#   - the flags from the environment reached every compile, and the programs carry stack
#     protection, RELRO and BIND_NOW; the C library is shared, libstdc++ is not;
#   - the programs are stripped and their debug package turns a linecost report's offset into
#     its function and source line;
#   - unpacked into a scratch root, the programs answer an example and man finds, formats and
#     dates their pages.
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0
fail() {
    echo "test-deb: FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "test-deb: ok: $*"; }
check() {  # check DESCRIPTION COMMAND...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# --- Two builds ---------------------------------------------------------------------------
# The time of the commit stands for the build (the manual pages' date, the files' times in the
# packages), as Debian's tools take it from the changelog.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
if command -v dpkg-buildflags >/dev/null; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    eval "$(dpkg-buildflags --export=sh)"
    # CMake reads CXXFLAGS and LDFLAGS but not CPPFLAGS: debhelper passes them on the same way.
    CXXFLAGS="$CXXFLAGS $CPPFLAGS"
else
    fail "dpkg-buildflags (dpkg-dev) is not installed: the package is built without Debian's flags"
fi

# build_package FOLDER: configures the package preset into FOLDER, builds it and packs it.
build_package() {
    cmake --preset package -B "$1" >/dev/null
    cmake --build "$1" >/dev/null
    (cd "$1" && cpack -G DEB >cpack.log 2>&1) || { cat "$1/cpack.log" >&2; return 1; }
}
first=build/package
rm -rf "$first"
build_package "$first"
# The second build under the tightest umask: no mode in the packages may come from it.
(umask 077 && build_package "$scratch/second")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$first/CMakeCache.txt")
architecture=$(dpkg --print-architecture)
deb_name=costtools_${version}_${architecture}.deb
ddeb_name=costtools-dbgsym_${version}_${architecture}.ddeb
deb=$first/$deb_name
ddeb=$first/$ddeb_name
[[ -f $deb && -f $ddeb ]] || { fail "no $deb and $ddeb"; exit 1; }

for name in "$deb_name" "$ddeb_name"; do
    check "$name is the same bytes when built in another folder under umask 077" \
        cmp -s "$first/$name" "$scratch/second/$name"
    check "every folder in $name (built under umask 077) is rwxr-xr-x" \
        bash -c '! dpkg-deb -c "$1" | grep "^d" | grep -qv "^drwxr-xr-x "' _ "$scratch/second/$name"
done

# --- What lintian says --------------------------------------------------------------------
if command -v lintian >/dev/null; then
    tags=$(lintian --pedantic "$deb" "$ddeb" 2>&1 | grep -E '^[EW]: ' || true)
    if [[ -z $tags ]]; then
        pass "lintian --pedantic: no error, no warning"
    else
        fail "lintian --pedantic:"$'\n'"$tags"
    fi
else
    echo "test-deb: note: lintian is not installed; the package is not linted"
fi

# --- Fields -------------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
check "Package is costtools" test "$(field Package)" = costtools
check "Version is $version" test "$(field Version)" = "$version"
check "Maintainer is set" test -n "$(field Maintainer)"
check "Depends names the C library" grep -q '^libc6 ' <<<"$(field Depends)"
check "Depends names no C++ runtime" bash -c '! grep -q libstdc <<<"$1"' _ "$(field Depends)"
check "the extended description fits in 80 columns" \
    bash -c '(( $(dpkg-deb -f "$1" Description | wc -L) <= 80 && $(dpkg-deb -f "$1" Description | wc -l) > 1 ))' _ "$deb"

# --- Hardening ----------------------------------------------------------------------------
# Every compile of the programs' code carries the packager's flags, not only some targets'.
commands=$(ninja -C "$first" -t commands streamcost linecost | grep -E ' -c ')
for flag in -fstack-protector-strong -D_FORTIFY_SOURCE=2; do
    check "every compile has $flag" bash -c '! grep -v -e "$1" <<<"$2" | grep -q .' _ "$flag" "$commands"
done

root=$scratch/root
dpkg -x "$deb" "$root"
dpkg -x "$ddeb" "$root"
for name in streamcost linecost; do
    program=$root/usr/bin/$name
    check "$name is position-independent" grep -q 'DYN (Position-Independent Executable' <<<"$(readelf -h "$program")"
    check "$name has RELRO" grep -q GNU_RELRO <<<"$(readelf -lW "$program")"
    check "$name binds now" grep -q 'BIND_NOW\|Flags:.* NOW' <<<"$(readelf -dW "$program")"
    check "$name has stack protection" grep -q __stack_chk_fail <<<"$(readelf --dyn-syms -W "$program")"
    check "$name is stripped" bash -c '! readelf -SW "$1" | grep -q "\.debug_\|\.symtab"' _ "$program"
done

# --- Debug package ------------------------------------------------------------------------
# The installed linecost's report offsets name the check that failed once the debug package is
# there; addr2line finds its file by the program's build ID. Here, unpacked rather than
# installed, the file is named directly.
linecost=$root/usr/bin/linecost
build_id=$(readelf -nW "$linecost" | sed -n 's/.*Build ID: //p')
debug_file=$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
check "the debug package holds linecost's debug information by its build ID" test -f "$debug_file"
report=$(printf '2 10 3x\n' | "$linecost" 2>&1 >/dev/null || true)
offset=$(sed -n '1s/^Runtime error 106 at \$\([0-9A-F]\{8\}\)\r\{0,1\}$/\1/p' <<<"$report")
if [[ -n $offset && -f $debug_file ]]; then
    place=$(addr2line -f -C -e "$debug_file" "0x$offset")
    check "addr2line names the check of report offset $offset: $(tr '\n' ' ' <<<"$place")" \
        grep -qE '^linecost::.*read_numbers' <<<"$place"
    check "... and its source line" grep -qE 'linecost/run\.cpp:[0-9]+' <<<"$place"
else
    fail "no report offset from linecost: \"$report\""
fi

# --- The programs and their pages ---------------------------------------------------------
release_date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%B %-d, %Y')
check_program() {  # check_program NAME INPUT ANSWER
    local name=$1 input=$2 answer=$3 program=$root/usr/bin/$1 out page
    out=$(printf '%s' "$input" | "$program" || true)
    check "installed $name answers $answer" test "$out" = "$answer"
    page=$(MANPATH=$root/usr/share/man man -w "$name" 2>&1 || true)
    check "man finds $name's page, compressed" test "$page" = "$root/usr/share/man/man1/$name.1.gz"
    check "the page of $name is dated $release_date and names version $version" \
        bash -c 'zcat "$1" | grep -qx "\.Dd $2" && zcat "$1" | grep -q "(costtools) $3"' _ \
        "$page" "$release_date" "$version"
    check "man formats the page of $name" \
        grep -q '^EXIT STATUS' <(MANPATH=$root/usr/share/man MANWIDTH=80 man -P cat "$name" 2>/dev/null)
}
check_program streamcost $'3 2 5 010\n' 4
check_program linecost $'4 10 3\n0000\n' 4
for file in copyright changelog.gz; do
    check "/usr/share/doc/costtools/$file is there" test -f "$root/usr/share/doc/costtools/$file"
done

if ((failures)); then
    echo "test-deb: $failures check(s) failed" >&2
    exit 1
fi
echo "test-deb: the package builds reproducibly, passes lintian, and installs and runs"
