#!/usr/bin/env bash
# Times linecost where its costs lie: start-up on a full table of 100,000 symbols, held against a
# C++ program that only reads its input; and streaming a symbol line of a gigabyte, held against
# `cat > /dev/null` on the same file. Prints medians, ratios and peak memory.
#
#     bench/linecost.sh [--runs N] [--no-build]
#
# The instances go to bench/data/ (not versioned) and are made once.
set -euo pipefail

cd "$(dirname "$0")/.."
build_dir=build/bench
data_dir=bench/data
runs=21
build=1
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        *) echo "linecost.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

if ((build)); then
    [[ -f $build_dir/CMakeCache.txt ]] || cmake --preset bench >/dev/null
    cmake --build --preset bench --target linecost read_only make_instance measure >/dev/null
fi
measure=$build_dir/bench/measure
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

# time_program FILE LABEL PROGRAM...: one result line "LABEL MEDIAN MIN MAX PEAK_KIB".
time_program() {
    local file=$1 label=$2
    shift 2
    local -a fields
    read -r -a fields <<<"$("$measure" --runs "$runs" --warmups 3 "$file" "$@")"
    printf '%s %s %s %s %s\n' "$label" "${fields[0]}" "${fields[1]}" "${fields[2]}" "${fields[3]}"
}

report() {  # report TITLE BASELINE_LINE LINECOST_LINE
    local -a base=($2) ours=($3)
    echo "$1"
    printf '  %-12s %10s %10s %10s %10s\n' program median min max "peak MiB"
    for row in "$2" "$3"; do
        local -a f=($row)
        printf '  %-12s %9.2fms %9.2fms %9.2fms %10.1f\n' "${f[0]}" "$(awk -v s="${f[1]}" 'BEGIN{print s*1000}')" \
            "$(awk -v s="${f[2]}" 'BEGIN{print s*1000}')" "$(awk -v s="${f[3]}" 'BEGIN{print s*1000}')" \
            "$(awk -v k="${f[4]}" 'BEGIN{print k/1024}')"
    done
    printf '  linecost / %s: %s\n\n' "${base[0]}" "$(awk -v a="${ours[1]}" -v b="${base[1]}" 'BEGIN{printf "%.2f", a/b}')"
}

echo "timing on $full_table ($runs runs)" >&2
report "A full table: 100,000 symbols" \
    "$(time_program "$full_table" read_only "$build_dir/bench/read_only")" \
    "$(time_program "$full_table" linecost "$linecost")"

echo "timing on $long_line ($runs runs)" >&2
report "A symbol line of 1,000,000,000 bytes, symbol_count 100,000" \
    "$(time_program "$long_line" cat sh -c 'exec cat >/dev/null')" \
    "$(time_program "$long_line" linecost "$linecost")"
