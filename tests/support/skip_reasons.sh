#!/bin/sh
# skip_reasons.sh BUILD: lists the GoogleTest entries of BUILD's last CTest run that skipped
# themselves, each with the reason it gave (what follows GTEST_SKIP), one per line. A suite run
# against another platform's programs ends with this list, so that what it leaves out is stated
# by the tests themselves, not by a hand-kept copy.
set -eu
log=${1:?usage: skip_reasons.sh BUILD}/Testing/Temporary/LastTest.log

echo "Skipped in this run, and why:"
awk '
/: Skipped$/ { reason = ""; reading = 1; next }
reading && /^\[  SKIPPED \] / {
    name = $0
    sub(/^\[  SKIPPED \] /, "", name)
    sub(/ \([0-9]+ ms\)$/, "", name)
    print "  " name ": " reason
    reading = 0
    skipped++
    next
}
reading { reason = reason (reason == "" ? "" : " ") $0 }
END { if (!skipped) print "  nothing" }
' "$log" | sort
