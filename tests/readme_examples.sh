#!/usr/bin/env bash
# readme_examples.sh README BUILD: runs every line of README's code blocks that states its output
# and requires that output. Such a line ends in a comment whose first word is what the line
# prints, alone or before a colon (`... # 4` or `... # 2: only two symbols are used`); other
# comments say what a line does and are not checked. The README runs the programs of the release
# build; here build/release/ stands for BUILD, the build under test.
set -euo pipefail
readme=$1 build=$2

failures=0 checked=0 in_block=0
while IFS= read -r line; do
    if [[ $line =~ ^\`\`\` ]]; then
        in_block=$((!in_block))
        continue
    fi
    ((in_block)) || continue
    [[ $line =~ ^(.*[^[:space:]])[[:space:]]+#[[:space:]]([^[:space:]:]+)(:.*)?$ ]] || continue
    command=${BASH_REMATCH[1]} expected=${BASH_REMATCH[2]}
    command=${command//.\/build\/release\//$build/}
    command=${command//build\/release\//$build/}
    actual=$(cd "$build" && bash -c "$command" 2>&1) || true
    checked=$((checked + 1))
    if [[ $actual == "$expected" ]]; then
        echo "readme: ok: $line"
    else
        echo "readme: FAILED: $line"$'\n'"    printed: $actual"
        failures=$((failures + 1))
    fi
done <"$readme"

echo "readme: $checked lines checked, $failures failed"
((checked > 0 && failures == 0))
