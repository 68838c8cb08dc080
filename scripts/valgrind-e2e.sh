#!/usr/bin/env bash
# Runs the end-to-end tests with every process they start (the built
# etrail above all) under valgrind's memcheck: no memory error, and no
# block definitely or indirectly lost. The run owns its areas, links and
# trees and frees them when it ends, so a leak is a fault.
#   scripts/valgrind-e2e.sh       (BUILD_DIR picks the build directory)
# The other programs that the tests start (Graphviz's dot, crashmail) are
# not watched: their leaks are not etrail's.
# Valgrind's reports go to $BUILD_DIR/valgrind/<pid>.log, not to the
# programs' standard error, so the tests still compare the output.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v valgrind >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq valgrind >/dev/null
fi
build=${BUILD_DIR:-build-valgrind}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" --target e2e_tests etrail make_packets >"$build/valgrind-build.log" 2>&1 ||
  { cat "$build/valgrind-build.log"; exit 1; }
# The tests run each program from a directory of its own: the log path
# must be absolute.
logs="$(cd "$build" && pwd)/valgrind"
rm -rf "$logs"
mkdir -p "$logs"

set +e
valgrind --trace-children=yes --trace-children-skip='*/dot,*/crashmail,*/crashwrite' --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-leak-kinds=definite,indirect --error-exitcode=1 --log-file="$logs/%p.log" \
  "$build/tests/e2e/e2e_tests"
status=$?
set -e

# Every process valgrind watched: its command and its error count.
bad=0
runs=0
for log in "$logs"/*.log; do
  command=$(sed -n 's/^==[0-9]*== Command: //p' "$log" | head -n 1)
  case "${command%% *}" in */etrail) runs=$((runs + 1)) ;; esac
  if grep -qE '(ERROR SUMMARY: [1-9]|definitely lost: [1-9]|indirectly lost: [1-9]|Invalid (read|write)|uninitialised)' "$log"; then
    echo "valgrind found faults in: ${command:-?} ($log)"
    cat "$log"
    bad=1
  fi
done
echo "valgrind: $runs runs of etrail watched, $(ls "$logs" | wc -l) processes in all"
if [ "$status" -ne 0 ] || [ "$bad" -ne 0 ]; then
  echo "valgrind-e2e: FAILED (tests exit status $status)"
  exit 1
fi
echo "valgrind-e2e: no memory error and no leak"
