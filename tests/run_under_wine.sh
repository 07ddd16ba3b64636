#!/usr/bin/env bash
# Cross-builds the Windows programs (the windows preset) and runs the dev build's end-to-end
# tests against them through wine (the wine test preset): the same tables as natively, with CR LF
# line ends. Wine gets a prefix of its own in the build folder, and one server is kept up for the
# whole run, so that each case costs a fraction of a second instead of a cold start's seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset windows
cmake --preset dev && cmake --build --preset dev

export WINEPREFIX=$PWD/build/windows/wineprefix
tests/support/wine_server.sh start
trap 'tests/support/wine_server.sh stop' EXIT
ctest --preset wine
tests/support/skip_reasons.sh build/dev docs/windows.md
