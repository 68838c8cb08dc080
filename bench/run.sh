#!/usr/bin/env bash
# Benchmark: etrail on synthetic nodes of n, 2n and 4n stored links, against
# the time to read the same packets from the page cache and against
# etrail_reference, the same program with the plain merge and tree.
#
#   bash bench/run.sh [--links N] [--ratio R] [--areas A] [--skew S]
#                     [--runs K] [--limit SECONDS] [--work DIR] [--keep]
#
#   --links N    stored links at size n (default 250000; 4n is a million)
#   --ratio R    messages per stored link in the packets (default 4)
#   --areas A    configured areas (default 100)
#   --skew S     Zipf exponent of the areas' sizes and traffic (default 0.8)
#   --runs K     etrail and cat are timed K times, the best counts (default 5)
#   --limit SEC  longest reference run (default 600); a size whose predicted
#                reference time is longer is not run, its time is predicted
#   --work DIR   scratch directory (default $TMPDIR or /tmp, etrail-bench)
#   --keep       keep the generated nodes
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
links=250000
ratio=4
areas=100
skew=0.8
runs=5
limit=600
work=${TMPDIR:-/tmp}/etrail-bench
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --links) links=$2; shift 2 ;;
    --ratio) ratio=$2; shift 2 ;;
    --areas) areas=$2; shift 2 ;;
    --skew) skew=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --help | -h) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ ! -x /usr/bin/time ]; then
  echo "run.sh: needs /usr/bin/time for the peak memory (apt-get install time)" >&2
  exit 2
fi

build=${BENCH_BUILD_DIR:-$root/build-bench}
echo "Building with optimisation in $build ..."
cmake -S "${BENCH_SOURCE_DIR:-$root}" -B "$build" -DCMAKE_BUILD_TYPE=Release -DETRAIL_TESTS=OFF >/dev/null
cmake --build "$build" --target etrail etrail_reference bench_node -j"$(nproc)" >/dev/null
program() { find "$build" -type f -name "$1" -perm -u+x | head -n 1; }
etrail=$(program etrail)
reference=$(program etrail_reference)
generator=$(program bench_node)

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# Restores the node's databases and runs the program in it; prints the
# seconds taken and the peak resident memory in KiB.
run_node() {
  local dir=$1
  shift
  cp "$dir/../node/"*.lkd "$dir/"
  rm -f "$dir/etrail.log" "$dir/"*.pth
  local start end
  start=$(now)
  (cd "$dir" && /usr/bin/time -f "%M" -o "$dir/.rss" "$@" ./etrail >"$dir/.out" 2>"$dir/.err") || return 1
  end=$(now)
  echo "$(elapsed "$start" "$end") $(cat "$dir/.rss")"
}

# The log without the dates of its start entries.
masked_log() { grep -av $'^\xFE' "$1"; }

same_output() {
  local a=$1 b=$2 f
  for f in "$a"/*.lkd "$a"/*.pth; do
    cmp -s "$f" "$b/$(basename "$f")" || return 1
  done
  cmp -s "$a/.out" "$b/.out" && cmp -s "$a/.err" "$b/.err" || return 1
  cmp -s <(masked_log "$a/etrail.log") <(masked_log "$b/etrail.log")
}

mkdir -p "$work"
declare -a row_links row_stored row_msgs row_mb row_cat row_run row_rss row_ref row_same
sizes=(1 2 4)

# Every node is generated before anything is timed, and the timed runs go
# round the sizes in turn, so that a change in the machine's load over the
# minutes of a benchmark reaches every size alike and not the growth.
for i in 0 1 2; do
  k=${sizes[i]}
  size=$((links * k))
  dir=$work/size-$k
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "Size ${k}n: generating $size stored links and $((size * ratio)) messages ..."
  read -r stored msgs packets bytes < <("$generator" "$dir/node" --links "$size" --messages $((size * ratio)) \
    --areas "$areas" --skew "$skew" --seed "$k")
  for side in main ref; do
    mkdir -p "$dir/$side"
    cp "$dir/node/etrail.cfg" "$dir/$side/"
  done
  cp "$etrail" "$dir/main/etrail"
  cp "$reference" "$dir/ref/etrail"
  row_stored[i]=$stored
  row_msgs[i]=$msgs
  row_mb[i]=$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1048576 }')
  row_rss[i]=0
done

# The generated files are written out first, so that the disk's writeback
# does not compete with the timed runs; then they are read once into the
# page cache.
sync
for k in "${sizes[@]}"; do cat "$work/size-$k/node/in/"*.pkt >/dev/null; done
echo "Timing etrail and cat, $runs rounds over the sizes ..."
for _ in $(seq "$runs"); do
  for i in 0 1 2; do
    dir=$work/size-${sizes[i]}
    start=$(now)
    cat "$dir/node/in/"*.pkt >/dev/null
    row_cat[i]=$(smaller "$(elapsed "$start" "$(now)")" "${row_cat[i]:-}")
    read -r t r < <(run_node "$dir/main") || { echo "run.sh: etrail failed in $dir/main" >&2; exit 1; }
    row_run[i]=$(smaller "$t" "${row_run[i]:-}")
    [ "$r" -gt "${row_rss[i]}" ] && row_rss[i]=$r
  done
done

ref_prev=""
ref_prev2=""
for i in 0 1 2; do
  k=${sizes[i]}
  dir=$work/size-$k
  row_links[i]=$(($(cat "$dir/main/"*.lkd | wc -c) / 12))

  predicted=""
  if [ -n "$ref_prev" ] && [ -n "$ref_prev2" ]; then
    predicted=$(awk -v a="$ref_prev" -v b="$ref_prev2" 'BEGIN { printf "%.0f", a * a / b }')
  elif [ -n "$ref_prev" ]; then
    predicted=$(awk -v a="$ref_prev" 'BEGIN { printf "%.0f", a * 4 }')
  fi
  if [ -n "$predicted" ] && [ "$predicted" -gt "$limit" ]; then
    ref="~$predicted"
    same="-"
    ref_prev2=$ref_prev
    ref_prev=$predicted
  else
    echo "Size ${k}n: reference run (at most $limit s) ..."
    if read -r t _ < <(run_node "$dir/ref" timeout "$limit"); then
      ref=$t
      same=$(same_output "$dir/main" "$dir/ref" && echo yes || echo NO)
      ref_prev2=$ref_prev
      ref_prev=$t
    else
      ref=">$limit"
      same="-"
      ref_prev2=$ref_prev
      ref_prev=$limit
    fi
  fi
  row_ref[i]=$ref
  row_same[i]=$same
  [ "$keep" = 1 ] || rm -rf "$dir"
done

echo
echo "$areas areas, skew $skew, $ratio messages per stored link, best of $runs runs; times in seconds."
printf '%-4s %10s %10s %9s %8s %7s %8s %9s %11s %9s %9s %6s\n' size "db links" "links out" messages "pkt MiB" cat \
  etrail "/cat" reference "ref/etr" "B/link" same
names=(n 2n 4n)
for i in 0 1 2; do
  ref=${row_ref[i]}
  refnum=${ref#\~}
  refnum=${refnum#>}
  per_link=$(awk -v r="${row_rss[i]}" -v l="${row_links[i]}" 'BEGIN { printf "%.1f", (r * 1024 - 16777216) / l }')
  printf '%-4s %10s %10s %9s %8s %7s %8s %9s %11s %9s %9s %6s\n' "${names[i]}" "${row_stored[i]}" "${row_links[i]}" \
    "${row_msgs[i]}" "${row_mb[i]}" "${row_cat[i]}" "${row_run[i]}" "$(ratio_of "${row_run[i]}" "${row_cat[i]}")" \
    "$ref" "$(ratio_of "$refnum" "${row_run[i]}")" "$per_link" "${row_same[i]}"
done
echo "Growth of etrail: n to 2n x$(ratio_of "${row_run[1]}" "${row_run[0]}"), 2n to 4n x$(ratio_of "${row_run[2]}" "${row_run[1]}")"
r0=${row_ref[0]#\~}; r0=${r0#>}
r1=${row_ref[1]#\~}; r1=${r1#>}
r2=${row_ref[2]#\~}; r2=${r2#>}
echo "Growth of the reference: n to 2n x$(ratio_of "$r1" "$r0"), 2n to 4n x$(ratio_of "$r2" "$r1")" \
  "(~ predicted from the growth before, > cut at the limit)"
echo "B/link: peak resident memory less 16 MiB, per link written back."
