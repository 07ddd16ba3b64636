#!/usr/bin/env bash
# run_under_qemu.sh aarch64|s390x: cross-builds the programs and unit tests for that Linux (the
# preset of that name) and runs the unit tests under qemu-user; then runs the dev build's
# end-to-end tests against the cross-built programs through qemu (the qemu-ARCH test preset):
# the same tables as natively. s390x is big-endian: it is there to catch byte-order assumptions.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: tests/run_under_qemu.sh aarch64|s390x}

cmake --workflow --preset "$arch"
cmake --preset dev && cmake --build --preset dev && ctest --preset "qemu-$arch"
tests/support/skip_reasons.sh build/dev docs/portability.md
