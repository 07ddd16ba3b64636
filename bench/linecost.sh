#!/usr/bin/env bash
# Times linecost where its costs lie: start-up on a full table of 100,000 symbols, held against a
# C++ program that only reads its input; and streaming a symbol line of a gigabyte, held against
# `cat > /dev/null` on the same file. Each pair is taken in turn, run after run. Prints medians,
# ratios and peak memory.
#
#     bench/linecost.sh [--runs N] [--no-build]
#
# The instances go to bench/data/ (not versioned) and are made once.
set -euo pipefail
# shellcheck source=bench/shared.sh
source "$(dirname "$0")/shared.sh"

runs=21
build=1
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        *) echo "linecost.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

if ((build)); then build_bench linecost read_only make_instance measure; fi
linecost=$build_dir/linecost/linecost

mkdir -p "$data_dir"
full_table=$data_dir/linecost-100000.txt
[[ -s $full_table ]] || "$build_dir/bench/make_instance" "$full_table" 100000 3 2 20261222 >/dev/null
long_line=$data_dir/linecost-long-line.txt
if [[ ! -s $long_line ]]; then
    echo "making $long_line" >&2
    { printf '100000 3 2\n'; head -c 1000000000 /dev/zero | tr '\0' '1'; printf '\n'; } >"$long_line.tmp"
    mv "$long_line.tmp" "$long_line"
fi

# time_pair FILE BASELINE_LABEL BASELINE_COMMAND... --and LINECOST_COMMAND...: the two programs
# taken in turn, run after run; two result lines "LABEL MEDIAN MIN MAX PEAK_KIB", the baseline first.
time_pair() {
    local file=$1 label=$2
    shift 2
    local -a lines fields
    mapfile -t lines < <("$measure" --runs "$runs" --warmups 3 "$file" "$@")
    ((${#lines[@]} == 2)) || { echo "linecost.sh: measure failed on $file" >&2; exit 1; }
    read -r -a fields <<<"${lines[0]}"
    printf '%s %s %s %s %s\n' "$label" "${fields[0]}" "${fields[1]}" "${fields[2]}" "${fields[3]}"
    read -r -a fields <<<"${lines[1]}"
    printf '%s %s %s %s %s\n' linecost "${fields[0]}" "${fields[1]}" "${fields[2]}" "${fields[3]}"
}

report() {  # report TITLE, then the two lines of time_pair on standard input
    local base ours
    read -r base
    read -r ours
    local -a b=($base) o=($ours)
    echo "$1"
    printf '  %-12s %10s %10s %10s %10s\n' program median min max "peak MiB"
    for row in "$base" "$ours"; do
        local -a f=($row)
        printf '  %-12s %9.2fms %9.2fms %9.2fms %10.1f\n' "${f[0]}" "$(awk -v s="${f[1]}" 'BEGIN{print s*1000}')" \
            "$(awk -v s="${f[2]}" 'BEGIN{print s*1000}')" "$(awk -v s="${f[3]}" 'BEGIN{print s*1000}')" \
            "$(awk -v k="${f[4]}" 'BEGIN{print k/1024}')"
    done
    printf '  linecost / %s: %s\n\n' "${b[0]}" "$(awk -v a="${o[1]}" -v b="${b[1]}" 'BEGIN{printf "%.2f", a/b}')"
}

echo "load average $(cut -d' ' -f1-3 /proc/loadavg); programs taken in turn, $runs runs each"
echo
echo "timing on $full_table ($runs runs)" >&2
time_pair "$full_table" read_only "$build_dir/bench/read_only" --and "$linecost" |
    report "A full table: 100,000 symbols"

echo "timing on $long_line ($runs runs)" >&2
time_pair "$long_line" cat sh -c 'exec cat >/dev/null' --and "$linecost" |
    report "A symbol line of 1,000,000,000 bytes, symbol_count 100,000"
