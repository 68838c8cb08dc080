#!/usr/bin/env bash
# The cost of the alerts on a node's ordinary day: bench_node's day node
# (200,000 stored links, 5,000 messages, 100 areas) run by etrail in two
# directories, one of them with AlertNetmail, in turn K times each. Before
# each run the databases are put back and the log removed; the alerting
# node gets the told state of a first run less five of its feeds, as a node
# that has run with alerts before has it on a day with five new feeds, so
# that each run writes a message, and its netmail is emptied. Prints the
# best and the median of each and the cost of the alerts.
#
#   bash bench/alerts.sh [--runs K] [--work DIR]
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
runs=20
work=${TMPDIR:-/tmp}/etrail-bench-alerts
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "alerts.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

build=${BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DETRAIL_TESTS=OFF >/dev/null
cmake --build "$build" --target etrail bench_node -j"$(nproc)" >/dev/null
program() { find "$build" -type f -name "$1" -perm -u+x | head -n 1; }
etrail=$(program etrail)

rm -rf "$work"
mkdir -p "$work/node" "$work/plain" "$work/alerts/net" "$work/state"
"$(program bench_node)" "$work/node" --links 200000 --messages 5000 --areas 100 --seed 6 >/dev/null
for d in plain alerts; do cp "$work/node/etrail.cfg" "$work/$d/"; done
echo "AlertNetmail net" >>"$work/alerts/etrail.cfg"
chmod 0700 "$work/state"
export FIDOMSG_STATE_DIR=$work/state

now() { date +%s.%N; }
run_in() {
  local dir=$1
  cp "$work/node/"*.lkd "$dir/"
  rm -f "$dir/etrail.log" "$dir"/net/*.msg
  [ -f "$dir/told" ] && cp "$dir/told" "$dir/etrail.alt"
  sync
  local start end
  start=$(now)
  (cd "$dir" && "$etrail" -q -c etrail.cfg)
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
run_in "$work/alerts" >/dev/null
awk '/^feed .* live$/ && dropped < 5 { dropped++; next } { print }' "$work/alerts/etrail.alt" >"$work/alerts/told"

: >"$work/plain.times"
: >"$work/alerts.times"
for _ in $(seq "$runs"); do
  run_in "$work/plain" >>"$work/plain.times"
  run_in "$work/alerts" >>"$work/alerts.times"
done
stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f\n", v[1], m }'; }
read -r pb pm < <(stats "$work/plain.times")
read -r ab am < <(stats "$work/alerts.times")
echo "| run | best | median |"
echo "|---|---|---|"
echo "| without alerts | $pb s | $pm s |"
echo "| with \`AlertNetmail\` | $ab s | $am s |"
awk -v a="$pb" -v b="$ab" -v c="$pm" -v d="$am" \
  'BEGIN { printf "| cost | %+.0f%% | %+.0f%% |\n", (b / a - 1) * 100, (d / c - 1) * 100 }'
echo "the last run's message: $(ls "$work/alerts/net"), $(grep -ac '^Alert: ' "$work/alerts/etrail.log") events"
