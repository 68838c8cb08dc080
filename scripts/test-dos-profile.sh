#!/usr/bin/env bash
# Builds the sources with the DOS build's limits (path names in 144-byte
# buffers) on Linux and runs the tests that concern name lengths: file
# names and the directory guard, the driver's configuration name, and the
# message library's path buffer. The DOS extender build itself cannot be
# made here; only its limits are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build-dos}
# shellcheck disable=SC2086
cmake -S . -B "$build" -DETRAIL_DOS_LIMITS=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" --target lib_tests driver_tests msglib_tests
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --no-tests=error \
  -R '^(DosStrTest|CDirTest|EntryTest|ConfigTest|SendMsg)\.'
