#!/usr/bin/env bash
# Runs one fuzz target for a bounded time and fails on any finding: a crash, a broken contract, a
# sanitizer report, a leak, a timeout or too much memory.
#
#   fuzz/run.sh TARGET SECONDS [LIBFUZZER-OPTION...]     e.g. fuzz/run.sh linecost_fuzz 60 -fork=2
#
# The seeds in fuzz/corpus/TARGET are copied to a temporary working corpus, so that a run never
# writes into the repository; what it finds goes to fuzz/findings/TARGET/ (ignored by git). The
# targets come from the fuzz preset: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: fuzz/run.sh TARGET SECONDS [LIBFUZZER-OPTION...]"
target=${1:?$usage}
seconds=${2:?$usage}
shift 2

binary=${COSTTOOLS_FUZZ_BUILD_DIR:-$root/build/fuzz}/fuzz/$target
if [[ ! -x $binary ]]; then
    echo "fuzz/run.sh: no $binary; build it with: cmake --preset fuzz && cmake --build --preset fuzz" >&2
    exit 2
fi

findings=$root/fuzz/findings/$target
mkdir -p "$findings"
# COSTTOOLS_FUZZ_WORK_DIR keeps the working corpus for a later run to go on from.
if [[ -n ${COSTTOOLS_FUZZ_WORK_DIR:-} ]]; then
    work=$COSTTOOLS_FUZZ_WORK_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/$target.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
cp -R "$root/fuzz/corpus/$target/." "$work/"

options=(
    -max_total_time="$seconds"
    -timeout=10
    # streamcost maps tables of many gigabytes but touches only the rows it fills: mmap is not
    # counted as malloc, and the resident size stays far below this.
    -rss_limit_mb=2048
    -print_final_stats=1
    -artifact_prefix="$findings/"
)
dictionary=$root/fuzz/${target%_fuzz}.dict
if [[ -f $dictionary ]]; then
    options+=(-dict="$dictionary")
fi

# The sanitizers name a finding's functions and lines through llvm-symbolizer; Debian's llvm-14
# installs it only under its versioned name or folder, where they do not look.
if [[ -z ${ASAN_SYMBOLIZER_PATH:-} ]]; then
    for symbolizer in llvm-symbolizer llvm-symbolizer-14 /usr/lib/llvm-14/bin/llvm-symbolizer; do
        if command -v "$symbolizer" >/dev/null; then
            ASAN_SYMBOLIZER_PATH=$(command -v "$symbolizer")
            export ASAN_SYMBOLIZER_PATH UBSAN_SYMBOLIZER_PATH=$ASAN_SYMBOLIZER_PATH
            break
        fi
    done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "fuzz/run.sh: $target for ${seconds}s from $(ls "$work" | wc -l) seeds; findings go to fuzz/findings/$target/"
"$binary" "${options[@]}" "$@" "$work"
