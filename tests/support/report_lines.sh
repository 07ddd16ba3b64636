#!/usr/bin/env bash
# report_lines.sh LINECOST ADDR2LINE IMAGE_BASE FAILING_INPUT RUN_LIMITED: makes each check of
# linecost fail in turn, running LINECOST (through COSTTOOLS_RUNNER when that is set), and
# requires ADDR2LINE to turn every address of the report, added to IMAGE_BASE, into the function
# and source line of the check that failed and of each call that led to it, as the documentation
# tells a user to. The expected lines are found in the sources by the markers that end them
# (`// check: NAME` and `// call: FUNCTION`), so that they follow the code whatever its text.
# Each failure is made twice, and must give the same report.
#
# FAILING_INPUT and RUN_LIMITED are the test helpers that make a read fail after given bytes and
# run a program under a file-size limit. The row that needs the limit runs only where the limit
# falls on the program alone: natively, or under qemu-user (which sets
# COSTTOOLS_RUNNER_SHARES_KERNEL=1), not under wine, which the limit's signal would end.
set -euo pipefail
# A suite for another platform sets LINECOST_PATH, COSTTOOLS_ADDR2LINE and COSTTOOLS_IMAGE_BASE,
# which stand in for the first three arguments (the wine and qemu-* test presets).
program=${LINECOST_PATH:-$1} addr2line=${COSTTOOLS_ADDR2LINE:-$2} image_base=${COSTTOOLS_IMAGE_BASE:-$3}
failing_input=$4 run_limited=$5
sources=$(cd "$(dirname "$0")/../.." && pwd)
runner=()
[[ -n ${COSTTOOLS_RUNNER:-} ]] && runner=("$COSTTOOLS_RUNNER")
linux_streams=1
[[ -n ${COSTTOOLS_RUNNER:-} && -z ${COSTTOOLS_RUNNER_SHARES_KERNEL:-} ]] && linux_streams=0

# Who calls each traced function: the function, and the file whose `// call: FUNCTION` marks the call.
declare -A caller=(
    [read_numbers]='solve_traced|linecost/run.cpp'
    [read_symbols]='solve_traced|linecost/run.cpp'
    [fits_table]='solve_traced|linecost/run.cpp'
    [write_answer]='solve_traced|linecost/run.cpp'
    [print]='run_program|linecost/run.cpp'
    [solve_traced]='run_program|linecost/run.cpp'
    [run_program]='main|linecost/main.cpp'
)

# One row per check: its name; how the run is made to fail there (a malformed input on a pipe,
# a read that fails after the input, standard output on /dev/full, an output file with room for
# one byte, or an option with standard output on /dev/full); the input, as printf's format, or
# the option; the status, as an extended regular expression (a failed read ends with its error
# number, which is 5 here and another number under wine); the function and the check's marker
# (`// check: NAME`) in linecost/run.cpp. A line holds one check and ends with its marker, so two
# checks never share the line a report names.
rows=(
    'symbol_count|pipe|x\n|106|read_numbers|symbol_count'
    'cross_cost|pipe|2 x 3\n|106|read_numbers|cross_cost'
    'switch_cost|pipe|2 10 3x\n|106|read_numbers|switch_cost'
    'switch_cost, at the end of the input|pipe|2 10|106|read_numbers|switch_cost'
    'the rest of line 1|failing|1 1 1 |[0-9]+|read_numbers|rest_of_line_1'
    'the symbol line|failing|1 1 1\n|[0-9]+|read_symbols|symbol_line'
    'the line end of the symbol line|failing|1 1 1\n0\r|[0-9]+|read_symbols|symbol_line_end'
    'a negative symbol_count|pipe|-1 1 1\n\n|201|fits_table|count_not_negative'
    'symbol_count beyond the table|pipe|100001 1 1\n0\n|201|fits_table|count_within_table'
    'a line shorter than symbol_count|pipe|5 1 1\n0000\n|201|fits_table|line_holds_count'
    'the number of the answer|full|1 1 1\n0\n|101|write_answer|answer_number'
    'the line end of the answer|limited|1 1 1\n0\n|101|write_answer|answer_line_end'
    'the text of --help|option|--help|101|print|help_or_version_text'
    'the text of --version|option|--version|101|print|help_or_version_text'
)

# The number of the line of FILE that ends with the marker `// KIND: NAME` (KIND check or call);
# nothing, and a failure, unless exactly one line does.
marked_line() {
    awk -v marker="// $2: $3" '
        length($0) >= length(marker) && substr($0, length($0) - length(marker) + 1) == marker { found = found " " NR }
        END { if (split(found, lines, " ") != 1) exit 1; print lines[1] }
    ' "$sources/$1"
}

# Runs linecost on one row's input, made to fail as the row says; prints its report without CRs.
run_row() {
    local how=$1 input=$2 status=0 report
    report=$(mktemp)
    case $how in
    pipe) printf -- "$input" | "${runner[@]}" "$program" 2>"$report" >/dev/null || status=$? ;;
    failing)
        local bytes
        printf -v bytes -- "$input"
        "$failing_input" "$bytes" "${runner[@]}" "$program" 2>"$report" >/dev/null || status=$?
        ;;
    full) printf -- "$input" | "${runner[@]}" "$program" 2>"$report" >/dev/full || status=$? ;;
    option) "${runner[@]}" "$program" "$input" </dev/null 2>"$report" >/dev/full || status=$? ;;
    limited)
        local output
        output=$(mktemp)
        head -c 4095 /dev/zero >"$output"
        printf -- "$input" | "$run_limited" - 4096 - - "${runner[@]}" "$program" 2>"$report" >>"$output" || status=$?
        rm -f "$output"
        ;;
    esac
    echo "status $status"
    tr -d '\r' <"$report"
    rm -f "$report"
}

# Checks that ADDRESS (a report's offset) resolves to FUNCTION and line LINE of FILE.
check_address() {
    local row=$1 offset=$2 function_name=$3 file=$4 line=$5 place name source
    place=$("$addr2line" -f -C -e "$program" "$(printf '0x%X' $((image_base + 0x$offset)))")
    name=$(sed -n 1p <<<"$place")
    source=$(sed -n 2p <<<"$place")
    if [[ ! $name =~ (^|::)$function_name(\(|$|\ ) || ! $source =~ (^|/)$file:$line($|\ ) ]]; then
        printf 'report_lines: %s: $%s is %s at %s, not %s at %s:%s\n' "$row" "$offset" "$name" "$source" \
            "$function_name" "$file" "$line" >&2
        return 1
    fi
}

# Checks one row: the report, the same in two runs, names the check and every call on the way.
check_row() {
    local row=$1 how=$2 input=$3 status=$4 function_name=$5 marker=$6 first second
    first=$(run_row "$how" "$input")
    second=$(run_row "$how" "$input")
    if [[ $first != "$second" ]]; then
        printf 'report_lines: %s: two runs gave two reports:\n%s\n--\n%s\n' "$row" "$first" "$second" >&2
        return 1
    fi
    local heading offsets
    heading=$(sed -En "2s/^Runtime error ($status) at \\\$([0-9A-F]{8})$/\\1 \\2/p" <<<"$first")
    offsets=$(sed -n '3,$s/^  \$\([0-9A-F]\{8\}\)$/\1/p' <<<"$first")
    if [[ ! $(sed -n 1p <<<"$first") =~ ^status\ ($status)$ || $heading != "${BASH_REMATCH[1]} "* || -z $offsets ]]; then
        printf 'report_lines: %s: not a report of code %s:\n%s\n' "$row" "$status" "$first" >&2
        return 1
    fi
    # The location, again on the line under the heading, then one line per call, innermost first.
    offsets="${heading#* }"$'\n'"$offsets"
    local expected=("$function_name|linecost/run.cpp|check|$marker" "$function_name|linecost/run.cpp|check|$marker")
    local at=$function_name
    while [[ -n ${caller[$at]:-} ]]; do
        expected+=("${caller[$at]}|call|$at")
        at=${caller[$at]%%|*}
    done
    mapfile -t offsets <<<"$offsets"
    if ((${#offsets[@]} != ${#expected[@]})); then
        printf 'report_lines: %s: %d addresses, not %d:\n%s\n' "$row" "${#offsets[@]}" "${#expected[@]}" "$first" >&2
        return 1
    fi
    local i failed=0 callee file kind name line
    for i in "${!offsets[@]}"; do
        IFS='|' read -r callee file kind name <<<"${expected[$i]}"
        # The check lies in the function it names; a call lies in the function that makes it.
        if ! line=$(marked_line "$file" "$kind" "$name"); then
            printf 'report_lines: %s: not one line of %s ends with "// %s: %s"\n' "$row" "$file" "$kind" "$name" >&2
            return 1
        fi
        check_address "$row" "${offsets[$i]}" "$callee" "$file" "$line" || failed=1
    done
    ((failed == 0)) && echo "report_lines: ok: $row: ${offsets[*]}"
    return "$failed"
}

failures=0 checked=0
for entry in "${rows[@]}"; do
    IFS='|' read -r row how input status function_name marker <<<"$entry"
    if [[ $how == limited ]] && ((!linux_streams)); then
        echo "report_lines: skipped: $row: the file-size limit would fall on the runner"
        continue
    fi
    checked=$((checked + 1))
    check_row "$row" "$how" "$input" "$status" "$function_name" "$marker" || failures=$((failures + 1))
done
echo "report_lines: $checked checks, $failures failed"
((checked > 0 && failures == 0))
