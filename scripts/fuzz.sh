#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting
# from its seed corpus and its regression corpus:
#   scripts/fuzz.sh [seconds per target, default 30]
# FUZZ_TARGETS="packet config" runs some targets only; BUILD_DIR picks the
# build directory (default build-fuzz). The corpus grown by earlier runs
# is kept in $BUILD_DIR/corpus. Any finding (crash, memory error, undefined
# behaviour, leak, broken property, timeout) fails the script; its input
# is saved in $BUILD_DIR/findings/<target>/ and belongs, once the fault is
# fixed, in fuzz/regressions/<target>/, which the normal test run replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-30}}
build=${BUILD_DIR:-build-fuzz}
targets=${FUZZ_TARGETS:-packet harvest config database message addr strtok hudson}

# clang and its libFuzzer runtime.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq clang libclang-rt-dev cmake make >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DETRAIL_FUZZ=ON -DETRAIL_TESTS=OFF >/dev/null
build_targets=(fuzz_make_seeds)
for t in $targets; do build_targets+=("fuzz_$t"); done
if ! cmake --build "$build" -j"$(nproc)" --target "${build_targets[@]}" >"$build/fuzz-build.log" 2>&1; then
  cat "$build/fuzz-build.log"
  exit 1
fi
rm -rf "$build/seeds"
"$build/fuzz/fuzz_make_seeds" "$build/seeds"

failed=()
for t in $targets; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  log="$build/fuzz-$t.log"
  mkdir -p "$corpus" "$findings"
  set +e
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds/$t" "fuzz/regressions/$t" >"$log" 2>&1
  status=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    echo "fuzz $t: FINDING after ${runs:-?} executions (status $status); inputs in $findings"
    tail -n 60 "$log"
  else
    echo "fuzz $t: ${runs:-?} executions in ${seconds}s, no finding"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no finding in $(echo "$targets" | wc -w) targets"
