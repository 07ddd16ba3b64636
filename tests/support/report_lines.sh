#!/usr/bin/env bash
# report_lines.sh LINECOST ADDR2LINE IMAGE_BASE: runs LINECOST (through COSTTOOLS_RUNNER when
# that is set) on a malformed number twice, requires the same report both times, and requires
# ADDR2LINE to turn the report's location, added to IMAGE_BASE, into the check that failed:
# read_numbers, in linecost/run.cpp. This is the command the documentation gives for turning a
# report into source lines.
set -euo pipefail
program=$1 addr2line=$2 image_base=$3
runner=()
[[ -n ${COSTTOOLS_RUNNER:-} ]] && runner=("$COSTTOOLS_RUNNER")

# The report alone, without its CRs on Windows; the exit status is 106, and is not what is checked.
report() { printf '2 10 3x\n' | "${runner[@]}" "$program" 2>&1 >/dev/null | tr -d '\r' || true; }
first=$(report)
second=$(report)
if [[ $first != "$second" ]]; then
    printf 'report_lines: two runs gave two reports:\n%s\n--\n%s\n' "$first" "$second" >&2
    exit 1
fi
offset=$(sed -n '1s/^Runtime error 106 at \$\([0-9A-F]\{8\}\)$/\1/p' <<<"$first")
if [[ -z $offset ]]; then
    printf 'report_lines: not a report of code 106:\n%s\n' "$first" >&2
    exit 1
fi
address=$(printf '0x%X' $((image_base + 0x$offset)))
place=$("$addr2line" -f -C -e "$program" "$address")
echo "report_lines: \$$offset is $address: $(tr '\n' ' ' <<<"$place")"
if ! grep -q 'read_numbers' <<<"$place" || ! grep -qE 'linecost/run\.cpp:[0-9]+' <<<"$place"; then
    echo "report_lines: expected read_numbers in linecost/run.cpp" >&2
    exit 1
fi
