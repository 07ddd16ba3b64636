#!/usr/bin/env bash
# skip_reasons.sh BUILD [PAGE]: lists the GoogleTest entries of BUILD's last CTest run that
# skipped themselves, each with the reason it gave (what follows GTEST_SKIP), one per line. A
# suite run against another platform's programs ends with this list, so that what it leaves out
# is stated by the tests themselves. With PAGE, the page that describes the suite, every reason
# given must stand in PAGE as `reason`, or the run fails: the page's account cannot fall behind.
set -euo pipefail
log=${1:?usage: skip_reasons.sh BUILD [PAGE]}/Testing/Temporary/LastTest.log page=${2:-}

skipped=$(awk '
/: Skipped$/ { reason = ""; reading = 1; next }
reading && /^\[  SKIPPED \] / {
    name = $0
    sub(/^\[  SKIPPED \] /, "", name)
    sub(/ \([0-9]+ ms\)$/, "", name)
    print name ": " reason
    reading = 0
    next
}
reading { reason = reason (reason == "" ? "" : " ") $0 }
' "$log" | sort)

echo "Skipped in this run, and why:"
if [[ -z $skipped ]]; then
    echo "  nothing"
    exit 0
fi
sed 's/^/  /' <<<"$skipped"
[[ -n $page ]] || exit 0
# The page's text with its lines joined, as a reason may be wrapped across two.
text=$(tr -s '\n ' '  ' <"$page")
unlisted=0
while IFS= read -r reason; do
    if [[ $text != *"\`$reason\`"* ]]; then
        echo "skip_reasons: $page does not give the reason \`$reason\`" >&2
        unlisted=1
    fi
done < <(sed 's/^[^:]*: //' <<<"$skipped" | sort -u)
exit "$unlisted"
