#!/usr/bin/env bash
# Builds the Debian package with Debian's tools, as debian/ says, and checks what a packager
# checks:
#   - dpkg-buildpackage runs the tests (dh_auto_test) and DEB_BUILD_OPTIONS=nocheck leaves them
#     out; two builds, in two folders under umasks 022 and 077, are the same bytes;
#   - lintian --pedantic finds no error and no warning, and each other tag is named in
#     docs/packaging.md; every folder in the packages is rwxr-xr-x;
#   - hardening-check passes both programs, and the compiler's hardening flags are in every
#     compile unit of the project's code; Depends names the C library and no C++ runtime;
#   - the programs are stripped and the debug package turns a linecost report's offset into its
#     function and source line;
#   - installed with apt-get, the programs answer, man finds their pages, addr2line on
#     /usr/bin/linecost names the check that failed, and the packages remove cleanly; then
#     autopkgtest runs debian/tests on the installed package.
# The packages stay in build/deb/ (the first build's). A check whose tool is missing, or that needs
# root or sudo to install, is reported as skipped, and with --all it fails instead; --no-install
# leaves out the install and autopkgtest, which change the machine.
#
#     packaging/test-deb.sh [--all] [--no-install]
set -euo pipefail
cd "$(dirname "$0")/.."

all=0 install=1
for argument in "$@"; do
    case $argument in
        --all) all=1 ;;
        --no-install) install=0 ;;
        *) echo "test-deb: unknown argument $argument" >&2; exit 2 ;;
    esac
done

failures=0 skipped=0
fail() {
    echo "test-deb: FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "test-deb: ok: $*"; }
skip() {  # skip WHAT: a check that did not run
    if ((all)); then fail "$* (not run)"; else echo "test-deb: SKIPPED: $*"; skipped=$((skipped + 1)); fi
}
check() {  # check DESCRIPTION COMMAND...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
have() { command -v "$1" >/dev/null; }

if ((EUID == 0)); then
    as_root=()
elif sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
else
    as_root=(none)
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# --- Two builds ---------------------------------------------------------------------------
# build_package FOLDER UMASK [DEB_BUILD_OPTIONS]: copies this tree's files (those git knows and
# new ones it does not ignore) into FOLDER/costtools and builds the binary packages there, which
# dpkg-buildpackage writes into FOLDER; its output goes to FOLDER/build.log.
copy_tree() {  # copy_tree FOLDER: this tree's files, without build/, into FOLDER
    mkdir -p "$1"
    git ls-files -z --cached --others --exclude-standard | grep -zv '^build/' |
        tar --null -cf - -T - | tar -xf - -C "$1"
}
build_package() {
    local folder=$1 mask=$2 options=${3:-}
    rm -rf "$folder"
    (
        umask "$mask"
        copy_tree "$folder/costtools"
        cd "$folder/costtools"
        DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -b -us -uc -j"$(nproc)" >../build.log 2>&1
    ) || { tail -40 "$folder/build.log" >&2; return 1; }
}
have dpkg-buildpackage || { fail "dpkg-buildpackage is missing: apt-get build-dep ./"; exit 1; }
first=build/deb
build_package "$first" 022 || { fail "the package does not build"; exit 1; }
# The second build elsewhere, deeper, under the tightest umask, without the tests: no byte of the
# packages may come from the folder, the umask or the tests.
build_package "$scratch/a/b/second" 077 nocheck || { fail "the package does not build with nocheck"; exit 1; }
second=$scratch/a/b/second

check "dh_auto_test ran the tests, and they passed" grep -q '^100% tests passed' "$first/build.log"
# dpkg-buildflags' CXXFLAGS start with "-g -O2": the project's hardening defaults stand right
# before them in every compile, so that where the two differ the packager's win.
compiles=$(grep -E '^\[[0-9]+/[0-9]+\] /usr/bin/c\+\+ .* -c ' "$first/build.log" || true)
check "every compile has the hardening defaults first, then the packager's flags" \
    bash -c '[[ -n $1 ]] && ! grep -vqE -- " -fstack-clash-protection( -fcf-protection)? -g -O2 " <<<"$1"' _ "$compiles"
check "DEB_BUILD_OPTIONS=nocheck left the tests out" \
    bash -c '! grep -q "^Test project" "$1" && ! grep -q tests/CMakeFiles "$1"' _ "$second/build.log"

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
architecture=$(dpkg --print-architecture)
deb=$first/costtools_${version}_${architecture}.deb
dbgsym=$first/costtools-dbgsym_${version}_${architecture}.deb
changes=$first/costtools_${version}_${architecture}.changes
[[ -f $deb && -f $dbgsym ]] || { fail "no $deb and $dbgsym"; exit 1; }
for package in "$deb" "$dbgsym"; do
    name=$(basename "$package")
    check "$name is the same bytes when built in another folder under umask 077" \
        cmp -s "$package" "$second/$name"
    check "every folder in $name is rwxr-xr-x" \
        bash -c '! dpkg-deb -c "$1" | grep "^d" | grep -qv "^drwxr-xr-x "' _ "$package"
done

# --- What lintian says --------------------------------------------------------------------
if have lintian; then
    tags=$(lintian --pedantic -I "$changes" 2>/dev/null || true)
    serious=$(grep -E '^[EW]: ' <<<"$tags" || true)
    check "lintian --pedantic: no error, no warning${serious:+:$'\n'$serious}" test -z "$serious"
    while read -r tag; do
        [[ -n $tag ]] || continue
        check "lintian's $tag is explained in docs/packaging.md" grep -q -- "$tag" docs/packaging.md
    done < <(sed -nE 's/^[IP]: [^ ]+: ([^ ]+).*/\1/p' <<<"$tags" | sort -u)
else
    skip "lintian is not installed (apt-get install lintian): the packages are not linted"
fi

# --- Fields -------------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
check "Package is costtools" test "$(field Package)" = costtools
check "Version is $version" test "$(field Version)" = "$version"
check "Maintainer is debian/control's" \
    test "$(field Maintainer)" = "$(sed -n 's/^Maintainer: //p' debian/control)"
check "Depends names the C library" grep -q 'libc6 ' <<<"$(field Depends)"
check "Depends names no C++ runtime" bash -c '! grep -q libstdc <<<"$1"' _ "$(field Depends)"

# --- Hardening ----------------------------------------------------------------------------
root=$scratch/root
dpkg -x "$deb" "$root"
dpkg -x "$dbgsym" "$root"
if have hardening-check; then
    # Debian 12's C runtime start files carry no IBT and SHSTK marks, so the linker gives none
    # to any program there: control-flow protection is looked for in the compiles below instead.
    check "hardening-check passes both programs (control-flow protection aside)" \
        hardening-check --quiet --nocfprotection "$root/usr/bin/streamcost" "$root/usr/bin/linecost"
else
    skip "hardening-check is not installed (apt-get install devscripts)"
fi
for name in streamcost linecost; do
    program=$root/usr/bin/$name
    build_id=$(readelf -nW "$program" | sed -n 's/.*Build ID: //p')
    debug_file=$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    check "the debug package holds $name's debug information by its build ID" test -f "$debug_file"
    producers=$(readelf --debug-dump=info "$debug_file" 2>/dev/null | grep -E 'DW_AT_producer.*GNU C\+\+20' || true)
    for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
        check "every C++20 unit of $name was compiled with $flag" \
            bash -c '[[ -n $2 ]] && ! grep -v -e "$1" <<<"$2" | grep -q .' _ "$flag" "$producers"
    done
    check "$name is stripped" bash -c '! readelf -SW "$1" | grep -q "\.debug_\|\.symtab"' _ "$program"
done

# --- Debug package ------------------------------------------------------------------------
# addr2line_names PROGRAM ADDR2LINE_ARGUMENTS...: whether addr2line, on a report offset of a
# failed read of linecost's numbers, names that check's function and its source line.
addr2line_names() {
    local linecost=$1 report offset place
    shift
    report=$(printf '2 10 3x\n' | "$linecost" 2>&1 >/dev/null || true)
    offset=$(sed -n '1s/^Runtime error 106 at \$\([0-9A-F]\{8\}\)$/\1/p' <<<"$report")
    [[ -n $offset ]] || { echo "no report offset from $linecost: \"$report\"" >&2; return 1; }
    place=$(addr2line -f -C "$@" "0x$offset")
    echo "  addr2line 0x$offset: $(tr '\n' ' ' <<<"$place")"
    grep -qE '^linecost::.*read_numbers' <<<"$place" && grep -qE 'linecost/run\.cpp:[0-9]+' <<<"$place"
}
build_id=$(readelf -nW "$root/usr/bin/linecost" | sed -n 's/.*Build ID: //p')
check "addr2line on the unpacked debug file names the function and line of a report's offset" \
    addr2line_names "$root/usr/bin/linecost" -e "$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"

# --- Installed ----------------------------------------------------------------------------
check_installed() {  # the installed programs, their pages and their debug package
    local release_date
    release_date=$(LC_ALL=C date -u -d "@$(dpkg-parsechangelog -l debian/changelog -S Timestamp)" '+%B %-d, %Y')
    check "installed streamcost answers 4" test "$(printf '3 2 5 010\n' | /usr/bin/streamcost)" = 4
    check "installed linecost answers 4" test "$(printf '4 10 3\n0000\n' | /usr/bin/linecost)" = 4
    check "addr2line -e /usr/bin/linecost, with the debug package installed, names the check" \
        addr2line_names /usr/bin/linecost -e /usr/bin/linecost
    if have man; then
        for name in streamcost linecost; do
            check "man finds $name's page, dated $release_date" \
                grep -q "$release_date" <(MANWIDTH=80 man -P cat "$name" 2>/dev/null)
        done
    else
        skip "man is not installed (apt-get install man-db): the installed pages are not read"
    fi
}
if ((!install)); then
    echo "test-deb: SKIPPED (--no-install): apt-get install, the installed programs, autopkgtest"
    skipped=$((skipped + 1))
elif [[ ${as_root[0]:-} == none ]]; then
    skip "apt-get install and autopkgtest need root or sudo"
elif dpkg-query -W -f '${Status}' costtools 2>/dev/null | grep -q 'ok installed'; then
    skip "costtools is installed on this machine already: it is left as it is, not tested"
else
    export DEBIAN_FRONTEND=noninteractive
    if "${as_root[@]}" apt-get install -y -q "./$deb" "./$dbgsym" >"$scratch/install.log" 2>&1; then
        pass "apt-get install ./$(basename "$deb") ./$(basename "$dbgsym")"
        check_installed
    else
        fail "apt-get install:"$'\n'"$(tail -20 "$scratch/install.log")"
    fi
    "${as_root[@]}" apt-get purge -y -q costtools costtools-dbgsym >"$scratch/purge.log" 2>&1 ||
        fail "apt-get purge:"$'\n'"$(tail -20 "$scratch/purge.log")"
    check "removed: no package and no file of it is left" \
        bash -c '! dpkg-query -W costtools costtools-dbgsym 2>/dev/null | grep -q . &&
                 ! ls /usr/bin/streamcost /usr/bin/linecost /usr/share/doc/costtools 2>/dev/null' _
    if have autopkgtest; then
        # The null runner installs the packages on this machine; they are purged again after.
        copy_tree "$scratch/source"
        if "${as_root[@]}" autopkgtest -q "$deb" "$dbgsym" "$scratch/source/" -- null \
            >"$scratch/autopkgtest.log" 2>&1; then
            pass "autopkgtest: debian/tests on the installed package"
        else
            fail "autopkgtest:"$'\n'"$(tail -30 "$scratch/autopkgtest.log")"
        fi
        # It installs what the test depends on, which leaves the debug package out.
        check "purged again after autopkgtest" \
            "${as_root[@]}" dpkg --purge costtools-dbgsym costtools >"$scratch/purge.log" 2>&1
    else
        skip "autopkgtest is not installed (apt-get install autopkgtest)"
    fi
fi

if ((failures)); then
    echo "test-deb: $failures check(s) failed, $skipped skipped" >&2
    exit 1
fi
echo "test-deb: every check passed, $skipped skipped; the packages are in $first/"
