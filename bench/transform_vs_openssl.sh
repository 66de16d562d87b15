#!/usr/bin/env bash
# MD5 speed on 16 KiB memory buffers, ours against "openssl speed -evp md5" (and md5sum on
# a file in the page cache, for scale), in interleaved rounds so that a busy machine
# slows all of them alike. Prints each round, the medians and the ratios.
# Speeds are bytes per second of CPU time, as both tools count them.
# Usage: bench/transform_vs_openssl.sh [build-dir] [rounds]
#   build with: cmake -S . -B build -DTRESSIK_BENCH=ON && cmake --build build -j2
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$here/build}/bench/digest_bench
rounds=${2:-5}
[ -x "$bench" ] || { echo "no digest_bench at $bench (configure with -DTRESSIK_BENCH=ON)" >&2; exit 2; }
command -v openssl > /dev/null || { echo "needs openssl: apt-get install -y openssl" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tressik-speed-XXXXXX")
trap 'rm -rf "$work"' EXIT
sample="$work/sample.bin"
sample_bytes=$((256 << 20))
head -c "$sample_bytes" /dev/urandom > "$sample"
md5sum "$sample" > /dev/null  # into the page cache

# "compress hashbytes" in bytes per second.
ours() {
  "$bench" --benchmark_filter='^Md5(Compress|HashBytes)/16384$' --benchmark_min_time=1 \
    --benchmark_format=csv 2> /dev/null |
    awk -F, '/Md5Compress/ { c = $6 } /Md5HashBytes/ { h = $6 } END { printf "%.0f %.0f\n", c, h }'
}

openssl_speed() {
  openssl speed -evp md5 -bytes 16384 -seconds 2 2> /dev/null |
    awk '/^md5/ { v = $2; sub(/k$/, "", v); printf "%.0f\n", v * 1000 }'
}

md5sum_speed() {
  local TIMEFORMAT='%U %S'
  { time md5sum "$sample" > /dev/null; } 2> "$work/time"
  awk -v n="$sample_bytes" '{ printf "%.0f\n", n / ($1 + $2) }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mb() { awk -v v="$1" 'BEGIN { printf "%7.1f MB/s", v / 1e6 }'; }

: > "$work/compress"; : > "$work/hashbytes"; : > "$work/openssl"; : > "$work/md5sum"
: > "$work/ratio"; : > "$work/ratio_hashbytes"; : > "$work/ratio_md5sum"
for round in $(seq 1 "$rounds"); do
  read -r compress hashbytes < <(ours)
  theirs=$(openssl_speed)
  coreutils=$(md5sum_speed)
  echo "$compress" >> "$work/compress"; echo "$hashbytes" >> "$work/hashbytes"
  echo "$theirs" >> "$work/openssl"; echo "$coreutils" >> "$work/md5sum"
  awk -v a="$compress" -v b="$theirs" 'BEGIN { print a / b }' >> "$work/ratio"
  awk -v a="$hashbytes" -v b="$theirs" 'BEGIN { print a / b }' >> "$work/ratio_hashbytes"
  awk -v a="$compress" -v b="$coreutils" 'BEGIN { print a / b }' >> "$work/ratio_md5sum"
  echo "round $round: Md5Compress $(mb "$compress")  HashBytes $(mb "$hashbytes")" \
    " openssl $(mb "$theirs")  md5sum (256 MiB cached file) $(mb "$coreutils")"
done

c=$(median < "$work/compress"); h=$(median < "$work/hashbytes")
o=$(median < "$work/openssl"); m=$(median < "$work/md5sum")
echo "median:  Md5Compress $(mb "$c")  HashBytes $(mb "$h")  openssl $(mb "$o")  md5sum $(mb "$m")"
# Ratios are the medians of each round's own ratio: both sides of a ratio ran back to back.
printf "ratio on 16 KiB blocks, ours / openssl: Md5Compress %.3f, HashBytes %.3f\n" \
  "$(median < "$work/ratio")" "$(median < "$work/ratio_hashbytes")"
printf "ratio Md5Compress / md5sum: %.3f\n" "$(median < "$work/ratio_md5sum")"
