#!/usr/bin/env bash
# Benchmark: etrail against the I/O floor of the same run, on five nodes of
# bench_node: its Zipf node at n, 2n and 4n stored links, a node whose
# trees are thousands of levels deep, and a node's ordinary day. Optionally
# against etrail_reference too, the same program with the plain merge and
# tree, whose outputs must be the same bytes.
#
#   bash bench/run.sh [--links N] [--ratio R] [--areas A] [--skew S]
#                     [--runs K] [--reference] [--limit SECONDS]
#                     [--against ETRAIL] [--work DIR] [--keep]
#
#   --links N     stored links of the Zipf node at size n (default 250000)
#   --ratio R     messages per stored link of the Zipf node (default 4)
#   --areas A     areas of the Zipf node (default 100)
#   --skew S      Zipf exponent of its areas' sizes and traffic (default 0.8)
#   --runs K      etrail and the floor are timed K times, the best counts
#                 (default 5)
#   --reference   also run etrail_reference once per node and compare
#   --limit SEC   longest reference run (default 600); a Zipf size whose
#                 predicted reference time is longer is not run
#   --against E   also time the etrail program E (another build, an earlier
#                 version) in the same rounds, on copies of the same nodes,
#                 with its peak memory, and compare its outputs
#   --work DIR    scratch directory (default $TMPDIR or /tmp, etrail-bench)
#   --keep        keep the generated nodes
#
# The floor of a node is bench_floor run in a copy of it: it reads every
# packet and database whole and writes files of the sizes that etrail wrote,
# each to a new file renamed over the old one, the databases and loops
# files synced. The parallel floor does the same with its reading spread
# over as many threads as etrail's scan takes (the usable cores, 4 at most).
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
links=250000
ratio=4
areas=100
skew=0.8
runs=5
reference=0
against=""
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
    --reference) reference=1; shift ;;
    --limit) limit=$2; shift 2 ;;
    --against) against=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --help | -h) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
cmake --build "$build" --target etrail etrail_reference bench_node bench_floor -j"$(nproc)" >/dev/null
program() { find "$build" -type f -name "$1" -perm -u+x | head -n 1; }
etrail=$(program etrail)
etrail_reference=$(program etrail_reference)
generator=$(program bench_node)
floor=$(program bench_floor)

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The nodes: name, then bench_node's options. The three Zipf sizes come
# first, in this order: their growth is the growth per doubling.
names=(zipf-n zipf-2n zipf-4n deep day)
options=(
  "--links $links --messages $((links * ratio)) --areas $areas --skew $skew --seed 1"
  "--links $((2 * links)) --messages $((2 * links * ratio)) --areas $areas --skew $skew --seed 2"
  "--links $((4 * links)) --messages $((4 * links * ratio)) --areas $areas --skew $skew --seed 4"
  "--links 200000 --messages 30000 --areas 100 --topology random --seed 5"
  "--links 200000 --messages 5000 --areas 100 --seed 6"
)

# Puts the node's databases back, leaves its reports of the run before (as
# a node has them), removes the log; runs the command in the directory and
# prints the seconds taken and the peak resident memory in KiB.
run_in() {
  local dir=$1
  shift
  cp "$dir/../node/"*.lkd "$dir/" 2>/dev/null || true
  # The loops files too: as the node has them, not as the run before
  # left them.
  rm -f "$dir/"*.lkp
  cp "$dir/../node/"*.lkp "$dir/" 2>/dev/null || true
  rm -f "$dir/etrail.log"
  # Each run starts with nothing dirty, so that none waits for the
  # writeback of the run before.
  sync
  local start end
  start=$(now)
  (cd "$dir" && /usr/bin/time -f "%M" -o "$dir/.rss" "$@" >"$dir/.out" 2>"$dir/.err") || return 1
  end=$(now)
  echo "$(elapsed "$start" "$end") $(cat "$dir/.rss")"
}

# The floor's work for a node, from the files that etrail read and wrote.
write_manifest() {
  local node=$1 main=$2 f
  {
    for f in "$node"/*.lkd; do echo "r $(basename "$f")"; done
    for f in "$node"/in/*.pkt; do echo "r $f"; done
    for f in "$main"/*.lkd "$main"/*.lkp; do if [ -e "$f" ]; then echo "s $(basename "$f") $(stat -c %s "$f")"; fi; done
    for f in "$main"/*.pth; do echo "w $(basename "$f") $(stat -c %s "$f")"; done
    echo "a etrail.log $(stat -c %s "$main/etrail.log")"
  } >"$node/../floor.manifest"
}

# The log without the dates of its start entries.
masked_log() { grep -av $'^\xFE' "$1"; }

same_output() {
  local a=$1 b=$2 f
  for f in "$a"/*.lkd "$a"/*.lkp "$a"/*.pth; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$b/$(basename "$f")" || return 1
  done
  cmp -s "$a/.out" "$b/.out" && cmp -s "$a/.err" "$b/.err" || return 1
  cmp -s <(masked_log "$a/etrail.log") <(masked_log "$b/etrail.log")
}

mkdir -p "$work"
count=${#names[@]}
declare -a row_stored row_after row_msgs row_mb row_out row_floor row_pfloor row_run row_rss row_ref row_same
declare -a row_other row_other_rss
cores=$(nproc)
# As many reading threads as etrail's scan takes (kMostScanThreads at most).
scan_threads=$((cores < 12 ? cores : 12))

# Every node is generated before anything is timed, so that the disk's
# writeback of the generated files does not compete with the timed runs.
for i in $(seq 0 $((count - 1))); do
  dir=$work/${names[i]}
  rm -rf "$dir"
  mkdir -p "$dir/main" "$dir/floor" "$dir/ref" "$dir/other"
  echo "${names[i]}: generating (${options[i]}) ..."
  # shellcheck disable=SC2086
  read -r stored msgs _ bytes < <("$generator" "$dir/node" ${options[i]})
  for side in main floor ref other; do cp "$dir/node/etrail.cfg" "$dir/$side/"; done
  cp "$etrail" "$dir/main/etrail"
  [ -n "$against" ] && cp "$against" "$dir/other/etrail"
  cp "$etrail_reference" "$dir/ref/etrail"
  row_stored[i]=$stored
  row_msgs[i]=$msgs
  row_mb[i]=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
  row_rss[i]=0
  row_other_rss[i]=0
done
sync

# What a run of etrail holds with one empty area and no mail: the memory
# that does not grow with the links.
empty=$work/empty
rm -rf "$empty"
mkdir -p "$empty/node/in" "$empty/main"
printf 'Address 1/1\nPktPath %s\nArea 1 EMPTY 30\n' "$empty/node/in" >"$empty/main/etrail.cfg"
cp "$etrail" "$empty/main/etrail"
read -r _ base_rss < <(run_in "$empty/main" ./etrail)
if [ -n "$against" ]; then
  mkdir -p "$empty/other"
  cp "$empty/main/etrail.cfg" "$empty/other/"
  cp "$against" "$empty/other/etrail"
  read -r _ other_base_rss < <(run_in "$empty/other" ./etrail)
fi

# A first run of each node reads its files into the page cache, leaves the
# reports that later runs replace, and gives the sizes the floor writes.
for i in $(seq 0 $((count - 1))); do
  dir=$work/${names[i]}
  run_in "$dir/main" ./etrail >/dev/null || { echo "run.sh: etrail failed in $dir/main" >&2; exit 1; }
  write_manifest "$dir/node" "$dir/main"
  cp "$dir/main/"*.pth "$dir/floor/"
  [ -n "$against" ] && cp "$dir/main/"*.pth "$dir/other/"
  row_after[i]=$(($(cat "$dir/main/"*.lkd | wc -c) / 12))
  row_out[i]=$(cat "$dir/main/"*.pth | wc -c)
done
sync

# The timed runs go round the nodes in turn, so that a change in the
# machine's load over the minutes of a benchmark reaches every node alike.
echo "Timing etrail and the floor, $runs rounds over the nodes ..."
for _ in $(seq "$runs"); do
  for i in $(seq 0 $((count - 1))); do
    dir=$work/${names[i]}
    read -r t _ < <(run_in "$dir/floor" "$floor" ../floor.manifest) || { echo "run.sh: the floor failed in $dir" >&2; exit 1; }
    row_floor[i]=$(smaller "$t" "${row_floor[i]:-}")
    read -r t _ < <(run_in "$dir/floor" "$floor" ../floor.manifest "$scan_threads") || { echo "run.sh: the parallel floor failed in $dir" >&2; exit 1; }
    row_pfloor[i]=$(smaller "$t" "${row_pfloor[i]:-}")
    read -r t r < <(run_in "$dir/main" ./etrail) || { echo "run.sh: etrail failed in $dir/main" >&2; exit 1; }
    row_run[i]=$(smaller "$t" "${row_run[i]:-}")
    [ "$r" -gt "${row_rss[i]}" ] && row_rss[i]=$r
    if [ -n "$against" ]; then
      read -r t r < <(run_in "$dir/other" ./etrail) || { echo "run.sh: $against failed in $dir/other" >&2; exit 1; }
      row_other[i]=$(smaller "$t" "${row_other[i]:-}")
      [ "$r" -gt "${row_other_rss[i]}" ] && row_other_rss[i]=$r
    fi
  done
done

ref_prev=""
for i in $(seq 0 $((count - 1))); do
  dir=$work/${names[i]}
  row_ref[i]="-"
  row_same[i]="-"
  if [ "$reference" = 1 ]; then
    predicted=""
    # A Zipf size's reference time grows with the square of the links.
    [ "$i" -ge 1 ] && [ "$i" -le 2 ] && [ -n "$ref_prev" ] && predicted=$(awk -v a="$ref_prev" 'BEGIN { printf "%.0f", a * 4 }')
    if [ -n "$predicted" ] && [ "$predicted" -gt "$limit" ]; then
      row_ref[i]="~$predicted"
      ref_prev=$predicted
    else
      echo "${names[i]}: reference run (at most $limit s) ..."
      cp "$dir/main/"*.pth "$dir/ref/"
      if read -r t _ < <(run_in "$dir/ref" timeout "$limit" ./etrail); then
        row_ref[i]=$t
        row_same[i]=$(same_output "$dir/main" "$dir/ref" && echo yes || echo NO)
        ref_prev=$t
      else
        row_ref[i]=">$limit"
        ref_prev=$limit
      fi
    fi
  fi
done
declare -a row_other_same
if [ -n "$against" ]; then
  for i in $(seq 0 $((count - 1))); do
    dir=$work/${names[i]}
    row_other_same[i]=$(same_output "$dir/main" "$dir/other" && echo yes || echo NO)
  done
fi
[ "$keep" = 1 ] || rm -rf "${names[@]/#/$work/}" "$empty"

echo
echo "Best of $runs runs, times in seconds; Zipf node: $areas areas, skew $skew, $ratio messages per stored link."
header=(node "links in" "links out" messages "pkt MiB" "report MiB" etrail floor ratio "par floor" "par ratio" growth "B/link")
format='%-8s %9s %9s %9s %8s %10s %7s %7s %6s %9s %9s %6s %7s'
[ "$reference" = 1 ] && header+=(reference same) && format+=' %10s %5s'
[ -n "$against" ] && header+=(against "x" "its B/link" same) && format+=' %7s %5s %10s %5s'
# shellcheck disable=SC2059
printf "$format\n" "${header[@]}"
for i in $(seq 0 $((count - 1))); do
  growth="-"
  [ "$i" -ge 1 ] && [ "$i" -le 2 ] && growth=x$(ratio_of "${row_run[i]}" "${row_run[i - 1]}")
  per_link=$(awk -v r="${row_rss[i]}" -v b="$base_rss" -v l="${row_after[i]}" 'BEGIN { printf "%.1f", (r - b) * 1024 / l }')
  row=("${names[i]}" "${row_stored[i]}" "${row_after[i]}" "${row_msgs[i]}" "${row_mb[i]}"
    "$(awk -v b="${row_out[i]}" 'BEGIN { printf "%.1f", b / 1048576 }')" "${row_run[i]}" "${row_floor[i]}"
    "$(ratio_of "${row_run[i]}" "${row_floor[i]}")" "${row_pfloor[i]}" "$(ratio_of "${row_run[i]}" "${row_pfloor[i]}")"
    "$growth" "$per_link")
  [ "$reference" = 1 ] && row+=("${row_ref[i]}" "${row_same[i]}")
  if [ -n "$against" ]; then
    dir=$work/${names[i]}
    row+=("${row_other[i]}" "$(ratio_of "${row_run[i]}" "${row_other[i]}")"
      "$(awk -v r="${row_other_rss[i]}" -v b="$other_base_rss" -v l="${row_after[i]}" 'BEGIN { printf "%.1f", (r - b) * 1024 / l }')"
      "${row_other_same[i]}")
  fi
  # shellcheck disable=SC2059
  printf "$format\n" "${row[@]}"
done
echo "ratio: etrail / floor; par ratio: etrail / the parallel floor ($scan_threads reading threads). growth: etrail's time over the size before (a doubling of the mail)."
echo "B/link: peak resident memory less that of a run with nothing to do ($base_rss KiB), per link written back."
[ -n "$against" ] && echo "against: $against, timed in the same rounds; x: etrail / against; same: the two left the same databases, reports, log and console."
exit 0
