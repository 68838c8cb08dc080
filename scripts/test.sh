#!/usr/bin/env bash
# Builds everything and runs every test.
#   scripts/test.sh          the whole suite
#   scripts/test.sh --long   only the long reliability sweeps, at full length
#                            (ETRAIL_LONG_TESTS): every cut of a packet of a
#                            thousand messages, the memory limits in fine
#                            steps, half a minute of a tosser racing KillPkt
# BUILD_DIR picks the build directory (default build), CMAKE_ARGS adds
# CMake options.
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
case "${1:-}" in
  --long) long=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--long]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
if [ "$long" = 1 ]; then
  ETRAIL_LONG_TESTS=1 ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
    -R 'EveryCutOfAPacketOfManyMessagesIsKept|OutOfMemory\.|NoPacketRenamedToANameBeingDeletedIsLost'
else
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
fi
