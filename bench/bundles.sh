#!/usr/bin/env bash
# Benchmark of the scan of mail bundles: an inbound of about MB megabytes
# of ZIP bundles (bench_node's packets of echomail with MSGID, SEEN-BY and
# PATH lines, PACKETS of them at a time packed by `zip -j` as a mailer's
# inbound holds them), unpacked by `unzip -p` to /dev/null against etrail
# scanning the same inbound with Inbound Yes and Bundles Yes.
#
#   bash bench/bundles.sh [--mb MB] [--packets N] [--packet-kib K]
#                         [--areas A] [--runs R] [--work DIR] [--keep]
#
# Defaults: 100 MB of bundles, 4 packets of about 256 KiB per bundle, 100
# areas, best of 5 runs, scratch directory $TMPDIR or /tmp,
# etrail-bundles-bench. unzip runs once over all bundles (a wildcard it
# expands itself), so that no process start is counted. etrail runs with
# /N (no reports) on small databases, put back before every run, and once
# more with /S (no scan) too: the difference is the scan's time. It reads
# the bundles on as many threads as it may run on, so the CPU seconds are
# printed beside the elapsed ones, and it runs once more confined to one
# core (taskset), as unzip is.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
mb=100
per_bundle=4
packet_kib=256
areas=100
runs=5
work=${TMPDIR:-/tmp}/etrail-bundles-bench
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --mb) mb=$2; shift 2 ;;
    --packets) per_bundle=$2; shift 2 ;;
    --packet-kib) packet_kib=$2; shift 2 ;;
    --areas) areas=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --help | -h) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bundles.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in zip unzip taskset /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "bundles.sh: needs $tool (apt-get install zip unzip util-linux time)" >&2
    exit 2
  fi
done

build=${BENCH_BUILD_DIR:-$root/build-bench}
echo "Building with optimisation in $build ..."
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DETRAIL_TESTS=OFF >/dev/null
cmake --build "$build" --target etrail bench_node -j"$(nproc)" >/dev/null
program() { find "$build" -type f -name "$1" -perm -u+x | head -n 1; }
etrail=$(program etrail)
generator=$(program bench_node)

rm -rf "$work"
mkdir -p "$work"
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT

# Packs the packets of DIR/in into bundles of per_bundle packets, named as
# mailers name them (eight hex digits of the sender, the day, a digit or
# letter), and removes the packets.
days=(mo tu we th fr sa su)
serials=0123456789abcdefghijklmnopqrstuvwxyz
bundle_inbound() {
  local in=$1/in i=0 packets=()
  mapfile -t packets < <(cd "$in" && ls -- *.pkt)
  for ((at = 0; at < ${#packets[@]}; at += per_bundle)); do
    local rest=$((i / 64))
    local name
    name=$(printf '%08x.%s%s' $((0x00190000 + i % 64)) "${days[rest % 7]}" "${serials:$((rest / 7 % 36)):1}")
    (cd "$in" && zip -q -j "$name" "${packets[@]:at:per_bundle}" && rm -f -- "${packets[@]:at:per_bundle}")
    i=$((i + 1))
  done
}

# How many messages make the bundles about mb megabytes: a small node's
# bundles give the bytes per message.
"$generator" "$work/sample" --links 1000 --messages 4000 --areas "$areas" --packet-kib "$packet_kib" --seed 2 >/dev/null
bundle_inbound "$work/sample"
sample_bytes=$(cat "$work/sample"/in/* | wc -c)
messages=$(awk -v mb="$mb" -v b="$sample_bytes" 'BEGIN { printf "%d", mb * 1000000 / (b / 4000) }')
rm -rf "$work/sample"

echo "Generating $messages messages in bundles of $per_bundle packets ..."
node=$work/node
read -r _ _ packets packet_bytes < <("$generator" "$node" --links 20000 --messages "$messages" --areas "$areas" \
  --packet-kib "$packet_kib" --seed 1)
bundle_inbound "$node"
printf 'Inbound Yes\nBundles Yes\n' >>"$node/etrail.cfg"
mkdir -p "$work/databases"
cp "$node"/*.lkd "$work/databases/"
bundles=$(find "$node/in" -type f | wc -l)
bundle_bytes=$(cat "$node"/in/* | wc -c)

# Elapsed, user and system seconds of a command, its output discarded.
timed() { /usr/bin/time -f '%e %U %S' -o "$work/.time" "$@" >/dev/null 2>"$work/.err" && cat "$work/.time"; }
best() { sort -n | head -n 1; }
# etrail with /N and the switches given; "one" first confines it to one core.
run_etrail() {
  local confine=()
  if [ "${1:-}" = one ]; then
    confine=(taskset -c "$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')")
    shift
  fi
  cp "$work/databases"/*.lkd "$node/"
  rm -f "$node/etrail.log"
  (cd "$node" && timed "${confine[@]}" "$etrail" /N /Q -c etrail.cfg "$@")
}
scan() { run_etrail; }

cat "$node"/in/* >/dev/null  # into the page cache
scan >/dev/null
scanned=$(grep -c 'Can not\|Incorrect' "$node/etrail.log" || true)
if [ "$scanned" -ne 0 ]; then
  echo "bundles.sh: etrail complained about the inbound:" >&2
  grep 'Can not\|Incorrect' "$node/etrail.log" | head >&2
  exit 1
fi
echo "Timing, best of $runs runs each ..."
unzip_runs=()
scan_runs=()
rest_runs=()
single_runs=()
for _ in $(seq "$runs"); do
  unzip_runs+=("$(timed unzip -p "$node/in/*")")
  rest_runs+=("$(run_etrail /S)")
  scan_runs+=("$(scan)")
  single_runs+=("$(run_etrail one)")
done
read -r unzip_s unzip_user unzip_sys < <(printf '%s\n' "${unzip_runs[@]}" | best)
read -r scan_s scan_user scan_sys < <(printf '%s\n' "${scan_runs[@]}" | best)
read -r rest_s rest_user rest_sys < <(printf '%s\n' "${rest_runs[@]}" | best)
read -r single_s _ _ < <(printf '%s\n' "${single_runs[@]}" | best)
cpu() { awk -v u="$1" -v s="$2" 'BEGIN { printf "%.2f", u + s }'; }
summary=$(grep -o 'Scan [0-9]* messages in [0-9]* packets' "$node/etrail.log" | tail -n 1)

printf 'inbound:        %.1f MB in %d bundles (%d packets, %.1f MB unpacked, %d messages)\n' \
  "$(echo "$bundle_bytes / 1000000" | bc -l)" "$bundles" "$packets" "$(echo "$packet_bytes / 1000000" | bc -l)" "$messages"
printf 'unzip -p:       %.2f s elapsed, %s s CPU\n' "$unzip_s" "$(cpu "$unzip_user" "$unzip_sys")"
printf 'etrail /N:      %.2f s elapsed, %s s CPU (%s)\n' "$scan_s" "$(cpu "$scan_user" "$scan_sys")" "$summary"
printf 'etrail /N /S:   %.2f s elapsed, %s s CPU (the same run without the scan)\n' "$rest_s" "$(cpu "$rest_user" "$rest_sys")"
printf 'on one core:    %.2f s elapsed (etrail /N confined to one core)\n' "$single_s"
printf 'ratio:          %.2f elapsed, %.2f CPU for the whole run; %.2f elapsed for the scan alone (aim: at most 1.5)\n' \
  "$(echo "$scan_s / $unzip_s" | bc -l)" "$(echo "($scan_user + $scan_sys) / ($unzip_user + $unzip_sys)" | bc -l)" \
  "$(echo "($scan_s - $rest_s) / $unzip_s" | bc -l)"
printf 'ratio on one core: %.2f elapsed for the whole run\n' "$(echo "$single_s / $unzip_s" | bc -l)"
printf 'machine:        %d cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
