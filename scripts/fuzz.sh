#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting
# from its seed corpus and its regression corpus:
#   scripts/fuzz.sh [seconds per target, default 30]
# FUZZ_TARGETS="packet config" runs some targets only; BUILD_DIR picks the
# build directory (default build-fuzz); FUZZ_WORKERS=N runs N fuzzing
# processes per target at once on one shared corpus (libFuzzer's -jobs=N
# -workers=N), each for the whole time, and reports the sum of their
# executions. The corpus grown by earlier runs
# is kept in $BUILD_DIR/corpus. Any finding (crash, memory error, undefined
# behaviour, leak, broken property, timeout) fails the script; its input
# is saved in $BUILD_DIR/findings/<target>/ and belongs, once the fault is
# fixed, in fuzz/regressions/<target>/, which the normal test run replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-30}}
build=${BUILD_DIR:-build-fuzz}
targets=${FUZZ_TARGETS:-packet harvest config database loops message addr strtok hudson export bundle}
workers=${FUZZ_WORKERS:-1}
case "$workers" in '' | *[!0-9]* | 0) echo "FUZZ_WORKERS must be a positive number, not '$workers'" >&2; exit 2 ;; esac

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

root=$(pwd)
case "$build" in /*) out=$build ;; *) out=$root/$build ;; esac
failed=()
for t in $targets; do
  corpus="$out/corpus/$t"
  findings="$out/findings/$t"
  log="$build/fuzz-$t.log"
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -close_fd_mask=3
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$out/seeds/$t" "$root/fuzz/regressions/$t")
  set +e
  if [ "$workers" -eq 1 ]; then
    "$build/fuzz/fuzz_$t" "${options[@]}" >"$log" 2>&1
    status=$?
    logs=("$log")
  else
    # libFuzzer writes each worker's log as fuzz-<i>.log in the current
    # directory, so the workers start in a directory of their own.
    logdir="$build/fuzz-$t-workers"
    rm -rf "$logdir"
    mkdir -p "$logdir"
    (cd "$logdir" && "$out/fuzz/fuzz_$t" -jobs="$workers" -workers="$workers" "${options[@]}") >"$log" 2>&1
    status=$?
    logs=("$logdir"/fuzz-*.log)
  fi
  set -e
  runs=0
  for l in "${logs[@]}"; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$l" | tail -n 1)
    if [ -z "$n" ]; then runs='?'; break; fi
    runs=$((runs + n))
  done
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    echo "fuzz $t: FINDING after $runs executions (status $status); inputs in $findings"
    for l in "${logs[@]}"; do
      if [ "$workers" -eq 1 ] || ! grep -q '^Done [0-9]* runs' "$l"; then tail -n 60 "$l"; fi
    done
  else
    echo "fuzz $t: $runs executions in ${seconds}s by $workers worker(s), no finding"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no finding in $(echo "$targets" | wc -w) targets"
