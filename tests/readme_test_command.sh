#!/usr/bin/env bash
# readme_test_command.sh README [COPY]: prints the README's test command, the line under the
# set-up comment "# 2. ..." (CI runs what this prints). With COPY, a page that repeats the
# command, requires COPY to hold that very line, so that the copy cannot drift from the README.
set -euo pipefail
readme=${1:?usage: readme_test_command.sh README [COPY]} copy=${2:-}

command=$(sed -n '/^# 2\. /{n;p;q}' "$readme")
if [[ -z $command ]]; then
    echo "readme_test_command: no command under a '# 2. ' line in $readme" >&2
    exit 1
fi
if [[ -n $copy ]]; then
    if ! grep -qxF -- "$command" "$copy"; then
        printf 'readme_test_command: %s does not show the test command of %s:\n    %s\n' "$copy" "$readme" "$command" >&2
        exit 1
    fi
    echo "readme_test_command: $copy shows the README's test command"
    exit 0
fi
printf '%s\n' "$command"
