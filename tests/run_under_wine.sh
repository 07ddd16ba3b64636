#!/usr/bin/env bash
# Cross-builds the Windows programs (the windows preset) and runs the end-to-end tests against
# them through wine (the foreign build, its wine test preset): the same tables as natively, with
# CR LF line ends.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset windows
cmake --preset foreign && cmake --build --preset foreign && ctest --preset wine
