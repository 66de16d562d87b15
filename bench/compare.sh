#!/usr/bin/env bash
# Times Tressik against coreutils md5sum, and against hashdeep -j N, rhash -c (and
# openssl md5 on the one large file) where installed, on the same data, in interleaved
# rounds with a warm page cache, and prints for each tool the median wall time, the median
# CPU time (user + system), each as a ratio to md5sum, and the peak resident memory.
# Tressik runs once with the kernel it picks itself and once per MD5 kernel the processor
# has, forced through TRESSIK_MD5_KERNEL, a row each. Every case runs on two processors
# (taskset -c 2,3) and again on all of them, unless --cpus names one placement.
#
# Then the same cases with a cold page cache: before every run of every tool the cache is
# dropped and the machine left alone for 6 s (on a virtual machine a run right after the
# drop lands at random in a fast or a slow mode; the pause makes every run alike). That
# needs root; without it the cold rounds are skipped.
#
# Usage: bench/compare.sh [--quick] [--warm-only | --cold-only]
#                         [--only big|small|medium|mixed] [--cpus LIST|all]
#                         [--data DIR] [path/to/Tressik] [rounds]
#   Data sets: one 1 GiB file; 10,000 files of 1 KiB; 100 files of 10 MiB; 500 files of
#   1 KiB to 32 MiB, log-uniform (the same sizes every time).
#   --quick     smaller sets (256 MiB; 2,000 x 1 KiB; 20 x 10 MiB; 100 mixed) and 3 rounds
#               by default, for a look while working; the targets are judged on the full sets.
#   --only SET  only that data set (while working on one case)
#   --cpus LIST only that placement: a taskset list ("2,3") or "all"
#   --data DIR  make the data sets in DIR and keep them; a later run with the same DIR
#               uses them again (they are remade when incomplete).
#   rounds      7 by default (warm and cold alike).
#
# A ratio is the median over the rounds of that round's time divided by md5sum's time in
# the same round: the two ran back to back, so a busy machine slows both alike. The order
# of the tools alternates from round to round. On a shared machine the CPU-time ratio is
# the steadier figure; the targets speak of wall time.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
quick=0
data=""
warm=1
cold=1
only=""
placements="2,3 all"
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --warm-only) cold=0; shift ;;
    --cold-only) warm=0; shift ;;
    --only) only=$2; shift 2 ;;
    --cpus) placements=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    -h | --help) sed -n '2,32p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
tressik=${1:-$here/build/checker/Tressik}
rounds=${2:-$([ $quick = 1 ] && echo 3 || echo 7)}
[ -x "$tressik" ] || { echo "no Tressik at $tressik (build first)" >&2; exit 2; }
tressik=$(cd "$(dirname "$tressik")" && pwd)/$(basename "$tressik")

if [ ! -x /usr/bin/time ] || ! command -v hashdeep > /dev/null || ! command -v rhash > /dev/null; then
  # shellcheck source=scripts/common.sh
  source "$here/scripts/common.sh"
  install_packages time hashdeep rhash
fi

if [ $quick = 1 ]; then
  big_mib=256 small_count=2000 medium_count=20 mixed_count=100
else
  big_mib=1024 small_count=10000 medium_count=100 mixed_count=500
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tressik-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -z "$data" ]; then
  data=$work/data
fi
mkdir -p "$data"
data=$(cd "$data" && pwd)

# Writes "<path>=<DIGEST>" CR LF lines for the given files, digests from md5sum.
make_list() {
  md5sum "$@" | awk '{ printf "%s=%s\r\n", substr($0, 35), toupper($1) }'
}

# The sizes of a set, one a line: count files of bytes each, or for "mixed" count sizes
# from 1 KiB to 32 MiB, log-uniform, the same ones every time.
set_sizes() {
  local count=$1 bytes=$2
  if [ "$bytes" = mixed ]; then
    awk -v n="$count" 'BEGIN { srand(25); for (i = 0; i < n; i++) printf "%d\n", int(1024 * exp(rand() * log(32768))) }'
  else
    yes "$bytes" | head -n "$count"
  fi
}

# Fills one data set folder once: its files, its list for Tressik, md5sum's check file
# and hashdeep's known hashes. Each set has a copy of Tressik of its own, since the list
# lies beside the program.
make_set() {
  local dir=$1 count=$2 bytes=$3
  if [ ! -f "$dir/.complete" ]; then
    echo "making $count file(s) of $bytes bytes in $dir" >&2
    rm -rf "$dir" && mkdir -p "$dir/data"
    local i=0 size
    while read -r size; do
      i=$((i + 1))
      head -c "$size" /dev/urandom > "$(printf '%s/data/f%05d' "$dir" "$i")"
    done < <(set_sizes "$count" "$bytes")
    (cd "$dir/data" && make_list "$PWD"/* > "$dir/TressikAdm.ini")
    (cd "$dir/data" && md5sum "$PWD"/* > "$dir/sums.md5")
    touch "$dir/.complete"
  fi
  if [ ! -f "$dir/sums.hashdeep" ]; then
    hashdeep -c md5 -r "$dir/data" > "$dir/sums.hashdeep.part" && mv "$dir/sums.hashdeep.part" "$dir/sums.hashdeep"
  fi
  cp "$tressik" "$dir/Tressik"
}

make_set "$data/big-$big_mib" 1 $((big_mib << 20))
make_set "$data/small-$small_count" "$small_count" 1024
make_set "$data/medium-$medium_count" "$medium_count" $((10 << 20))
make_set "$data/mixed-$mixed_count" "$mixed_count" mixed

# One timed run: appends "wall-seconds cpu-seconds peak-KiB" to the file named first.
# The shell's own timer counts to the millisecond (GNU time to the hundredth only); GNU
# time is there for the peak memory. Both sides of a ratio carry its small cost alike.
# Stops the script if the command fails, so a wrong digest never passes as a fast run.
timed() {
  local out=$1
  shift
  local TIMEFORMAT='%3R %3U %3S'
  { time /usr/bin/time -f "%M" -o "$work/rss.out" "$@" > /dev/null 2> "$work/err.out"; } \
    2> "$work/time.out" || {
    echo "failed: $*" >&2
    cat "$work/err.out" >&2
    exit 1
  }
  awk -v rss="$(tail -1 "$work/rss.out")" '{ printf "%s %.3f %s\n", $1, $2 + $3, rss }' \
    "$work/time.out" >> "$out"
}

# The cold procedure: written data to disk, the page cache dropped, then a pause.
cache_cold() {
  sync
  echo 3 > /proc/sys/vm/drop_caches
  sleep 6
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs each named command of a case once per round, interleaved: warm, after
# one warm-up each that also fills the page cache; cold, with the cold procedure before
# every run. The second name is the base of the ratios.
# Usage: run_case warm|cold TITLE NAME COMMAND NAME COMMAND ...
run_case() {
  local temperature=$1
  local title="$2, $temperature cache"
  shift 2
  local -a names=() cmds=()
  while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
  local c i r
  if [ $temperature = warm ]; then
    for c in "${cmds[@]}"; do eval "$c" > /dev/null; done
  fi
  for ((r = 0; r < rounds; r++)); do
    local -a order=()
    for i in "${!cmds[@]}"; do order+=("$i"); done
    if ((r % 2 == 1)); then
      order=()
      for ((i = ${#cmds[@]} - 1; i >= 0; i--)); do order+=("$i"); done
    fi
    for i in "${order[@]}"; do
      if [ $temperature = cold ]; then cache_cold; fi
      eval "timed \"$work/$i.times\" ${cmds[$i]}"
    done
  done
  echo "== $title ($rounds rounds)"
  printf "  %-14s %9s %7s %9s %7s %10s\n" "" "wall s" "ratio" "cpu s" "ratio" "peak RSS"
  for i in "${!names[@]}"; do
    local wall cpu rss wall_ratio cpu_ratio
    wall=$(cut -d' ' -f1 < "$work/$i.times" | median)
    cpu=$(cut -d' ' -f2 < "$work/$i.times" | median)
    rss=$(cut -d' ' -f3 < "$work/$i.times" | sort -n | tail -1)
    wall_ratio=$(paste -d' ' "$work/$i.times" "$work/1.times" |
      awk '{ print ($4 > 0) ? $1 / $4 : 0 }' | median)
    cpu_ratio=$(paste -d' ' "$work/$i.times" "$work/1.times" |
      awk '{ print ($5 > 0) ? $2 / $5 : 0 }' | median)
    awk -v n="${names[$i]}" -v w="$wall" -v wr="$wall_ratio" -v c="$cpu" -v cr="$cpu_ratio" \
      -v m="$rss" 'BEGIN { printf "  %-14s %9.3f %7.3f %9.3f %7.3f %6.1f MiB\n", n, w, wr, c, cr, m / 1024 }'
  done
  for i in "${!names[@]}"; do rm -f "$work/$i.times"; done
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

# The MD5 kernels this processor and its operating system have, as the checker names
# them; the checker picks the last.
kernels="scalar"
grep -qw avx2 /proc/cpuinfo && kernels="$kernels avx2"
grep -qw avx512f /proc/cpuinfo && kernels="$kernels avx512"

echo "Tressik: ${tressik#"$here"/} (commit $(git -C "$here" rev-parse --short HEAD 2> /dev/null || echo unknown))"
echo "md5sum:  $(md5sum --version | head -1)"
echo "peers:   $(hashdeep -V 2>&1 | head -1 | sed 's/^/hashdeep /'), $(rhash --version | head -1)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "kernel $(uname -r); load average at start $(load)"
echo "MD5 kernels: $kernels (the row \"Tressik\" is the checker's own pick: ${kernels##* })"
have_openssl=0
command -v openssl > /dev/null && have_openssl=1

big_dir=$data/big-$big_mib
small_dir=$data/small-$small_count
medium_dir=$data/medium-$medium_count
mixed_dir=$data/mixed-$mixed_count

# One list case: Tressik as it picks, md5sum -c (the base), each kernel forced, the peers.
# Every command confined to the placement ($on).
list_case() {
  local temperature=$1 title=$2 dir=$3 jobs=$4
  local -a rows=("Tressik" "$on $dir/Tressik -off" "md5sum" "$on md5sum -c --quiet $dir/sums.md5")
  local k
  for k in $kernels; do rows+=("Tressik-$k" "env TRESSIK_MD5_KERNEL=$k $on $dir/Tressik -off"); done
  rows+=("hashdeep-j$jobs" "$on hashdeep -c md5 -a -k $dir/sums.hashdeep -j $jobs -r $dir/data")
  rows+=("rhash-c" "$on rhash -c --skip-ok $dir/sums.md5")
  run_case "$temperature" "$title" "${rows[@]}"
}

# All cases at one temperature ("warm" or "cold") and placement.
run_cases() {
  local temperature=$1 cpus=$2 jobs
  if [ "$cpus" = all ]; then
    on="" jobs=$(nproc)
  else
    on="taskset -c $cpus" jobs=$(($(echo "$cpus" | tr ',' '\n' | wc -l)))
  fi
  local where="on processors $cpus"
  local -a big=("Tressik" "$on $big_dir/Tressik" "md5sum" "$on md5sum $big_dir/data/f00001")
  local k
  for k in $kernels; do big+=("Tressik-$k" "env TRESSIK_MD5_KERNEL=$k $on $big_dir/Tressik"); done
  [ $have_openssl = 1 ] && big+=("openssl-md5" "$on openssl md5 $big_dir/data/f00001")
  if [ -z "$only" ] || [ "$only" = big ]; then
    run_case "$temperature" "$big_mib MiB file, $where: Tressik (one-entry list) vs md5sum FILE" "${big[@]}"
  fi
  if [ -z "$only" ] || [ "$only" = small ]; then
    list_case "$temperature" "$small_count x 1 KiB, $where: vs md5sum -c --quiet" "$small_dir" "$jobs"
  fi
  if [ -z "$only" ] || [ "$only" = medium ]; then
    list_case "$temperature" "$medium_count x 10 MiB, $where: vs md5sum -c --quiet" "$medium_dir" "$jobs"
  fi
  if [ -z "$only" ] || [ "$only" = mixed ]; then
    list_case "$temperature" "$mixed_count x 1 KiB-32 MiB, $where: vs md5sum -c --quiet" "$mixed_dir" "$jobs"
  fi
}

for cpus in $placements; do
  if [ $warm = 1 ]; then run_cases warm "$cpus"; fi
  if [ $cold = 1 ]; then
    if [ "$(id -u)" -eq 0 ]; then
      run_cases cold "$cpus"
    else
      echo "cold rounds skipped: dropping the page cache needs root" >&2
    fi
  fi
done
echo "load average at end $(load)"
