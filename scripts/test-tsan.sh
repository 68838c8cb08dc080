#!/usr/bin/env bash
# Runs the tests that drive the program's threads under ThreadSanitizer:
# the parallel loop's tests, etrail-map's tests (its reading, merging,
# analysis and writing run on the parallel loop; the browser is left out),
# the scanner, harvest and packet stream tests, the reports' tests (many
# areas written at once),
# the driver's tests (a whole node at several thread counts, failures on
# each stage's thread), the differential test and the end-to-end tests,
# with every etrail they start built the same way. The scan's threads and
# those writing the areas back run in every run, whatever its size, so
# each of these tests exercises the hand-offs between them.
#   scripts/test-tsan.sh       (BUILD_DIR picks the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -DETRAIL_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target lib_tests map_tests etrail-map linkdb_tests bundle_tests tree_tests driver_tests differential_tests e2e_tests etrail etrail_reference \
  make_packets
# A race is a failure, not a warning.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
echo "== lib/lib_tests (the parallel loop) under ThreadSanitizer"
"$build/tests/lib/lib_tests" --gtest_brief=1 --gtest_filter='ParallelFor.*'
echo "== map/map_tests under ThreadSanitizer"
"$build/tests/map/map_tests" --gtest_brief=1 --gtest_filter='-Browser.*'
for t in linkdb/linkdb_tests linkdb/bundle_tests tree/tree_tests driver/driver_tests differential/differential_tests e2e/e2e_tests; do
  echo "== $t under ThreadSanitizer"
  "$build/tests/$t" --gtest_brief=1
done
