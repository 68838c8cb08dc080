#!/usr/bin/env bash
# Benchmark of etrail-map: the exports of a synthetic region (bench_map_exports:
# NODES nodes, each with AREAS_PER_NODE of AREAS areas, as many links per
# area and node as the area has carriers) read, merged and analysed, against
# the time to read the same bytes; memory per link line; and the layout of
# ten areas apart.
#
#   bash bench/map.sh [--nodes N] [--per-node K] [--areas A] [--runs R]
#                     [--work DIR] [--keep]
#
# Defaults: 1000 nodes, 50 of 250 areas each (10 million link lines),
# best of 3 runs, scratch directory $TMPDIR or /tmp, etrail-map-bench.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
nodes=1000
per_node=50
areas=250
runs=3
work=${TMPDIR:-/tmp}/etrail-map-bench
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --nodes) nodes=$2; shift 2 ;;
    --per-node) per_node=$2; shift 2 ;;
    --areas) areas=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "unknown option $1" >&2; exit 1 ;;
  esac
done

build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DETRAIL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target etrail-map bench_map_exports >/dev/null
map=$build/map/etrail-map

rm -rf "$work"
mkdir -p "$work"
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
"$build/bench/bench_map_exports" "$work/exports" "$nodes" "$per_node" "$areas"
lines=$(cat "$work"/exports/*.txt | grep -c '^link ')
bytes=$(cat "$work"/exports/*.txt | wc -c)
echo "exports: $nodes files, $bytes bytes, $lines link lines"

best() { sort -n | head -n 1; }
seconds() { # command...: the elapsed seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

cat "$work"/exports/*.txt >/dev/null  # into the page cache
floor=$(for _ in $(seq "$runs"); do seconds sh -c "cat '$work'/exports/*.txt >/dev/null"; done | best)
analysed=()
for _ in $(seq "$runs"); do
  /usr/bin/time -f "%M" -o "$work/rss" "$map" --no-pictures --times -o "$work/map" "$work"/exports/*.txt \
    2>"$work/times" >/dev/null
  read_s=$(sed -n 's/^read: \(.*\) s$/\1/p' "$work/times")
  merge_s=$(sed -n 's/^merge: \(.*\) s$/\1/p' "$work/times")
  analysis_s=$(sed -n 's/^analysis: \(.*\) s$/\1/p' "$work/times")
  pages_s=$(sed -n 's/^pages and pictures: \(.*\) s$/\1/p' "$work/times")
  analysed+=("$(echo "$read_s + $merge_s + $analysis_s" | bc -l) $read_s $merge_s $analysis_s $pages_s $(cat "$work/rss")")
done
line=$(printf '%s\n' "${analysed[@]}" | sort -n | head -n 1)
read -r total read_s merge_s analysis_s pages_s rss <<<"$line"
printf 'reading the bytes (cat):      %.3f s\n' "$floor"
printf 'read+merge+analysis:          %.3f s (read %.3f, merge %.3f, analysis %.3f) = %.1f times the bytes\n' \
  "$total" "$read_s" "$merge_s" "$analysis_s" "$(echo "$total / $floor" | bc -l)"
printf 'pages without pictures:       %.3f s\n' "$pages_s"
printf 'peak memory:                  %d KB = %.1f bytes per link line\n' "$rss" "$(echo "$rss * 1024 / $lines" | bc -l)"

if command -v dot >/dev/null; then
  args=()
  for a in 0 1 2 3 4 5 6 7 8 9; do args+=(--area "AREA.$a"); done
  "$map" --times "${args[@]}" -o "$work/pictures" "$work"/exports/*.txt 2>"$work/times" >/dev/null
  links=$(grep -o '"stopped": [tf]' "$work/pictures/area-area.0.json" | wc -l)
  echo "layout of 10 areas of about $links links each, pages included: $(sed -n 's/^pages and pictures: //p' "$work/times")"
fi
