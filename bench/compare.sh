#!/usr/bin/env bash
# Times Tressik against coreutils md5sum (and openssl md5 where installed) on the same
# data, in interleaved rounds with a warm page cache, and prints medians, ratios and peak
# resident memory. Usage: bench/compare.sh [path/to/Tressik] [rounds]
#   Data sets: one 1 GiB file; 10,000 files of 1 KiB; 100 files of 10 MiB.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
tressik=${1:-$here/build/checker/Tressik}
rounds=${2:-5}
[ -x "$tressik" ] || { echo "no Tressik at $tressik (build first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install -y time" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tressik-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Writes "<path>=<DIGEST>" CR LF lines for the given files, digests from md5sum.
make_list() {
  md5sum "$@" | awk '{ printf "%s=%s\r\n", substr($0, 35), toupper($1) }'
}

# Prepares one data set folder with its own Tressik, its list and md5sum's check file.
prepare() {
  local dir=$1
  cp "$tressik" "$dir/Tressik"
  (cd "$dir/data" && make_list "$PWD"/* > "$dir/TressikAdm.ini")
  (cd "$dir/data" && md5sum "$PWD"/* > "$dir/sums.md5")
}

mkdir -p "$work/big/data" "$work/small/data" "$work/medium/data"
head -c $((1 << 30)) /dev/urandom > "$work/big/data/file.bin"
for i in $(seq -w 1 10000); do head -c 1024 /dev/urandom > "$work/small/data/f$i"; done
for i in $(seq -w 1 100); do head -c $((10 << 20)) /dev/urandom > "$work/medium/data/f$i"; done
for set in big small medium; do prepare "$work/$set"; done

# One timed run: prints "seconds peak-KiB"; fails the script if the command fails.
timed() {
  /usr/bin/time -f "%e %M" -o "$work/time.out" "$@" > /dev/null
  cat "$work/time.out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs each named command of a case once per round, interleaved, after one warm-up.
run_case() {
  local title=$1; shift
  local -a names=() cmds=()
  while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
  for c in "${cmds[@]}"; do eval "$c" > /dev/null; done
  for ((r = 0; r < rounds; r++)); do
    for i in "${!cmds[@]}"; do
      eval "timed ${cmds[$i]}" >> "$work/${names[$i]}.times"
    done
  done
  echo "== $title ($rounds rounds, median wall time, peak RSS)"
  local base
  base=$(cut -d' ' -f1 < "$work/${names[1]}.times" | median)
  for i in "${!names[@]}"; do
    local t m
    t=$(cut -d' ' -f1 < "$work/${names[$i]}.times" | median)
    m=$(cut -d' ' -f2 < "$work/${names[$i]}.times" | sort -n | tail -1)
    awk -v n="${names[$i]}" -v t="$t" -v m="$m" -v b="$base" \
      'BEGIN { printf "  %-16s %8.3f s   ratio %.3f   peak RSS %6.1f MiB\n", n, t, t / b, m / 1024 }'
    rm -f "$work/${names[$i]}.times"
  done
}

echo "Tressik: $tressik"
echo "md5sum:  $(md5sum --version | head -1)"
have_openssl=0
command -v openssl > /dev/null && have_openssl=1

big=("Tressik" "$work/big/Tressik" "md5sum" "md5sum $work/big/data/file.bin")
[ $have_openssl = 1 ] && big+=("openssl-md5" "openssl md5 $work/big/data/file.bin")
run_case "1 GiB file: Tressik (one-entry list) vs md5sum FILE" "${big[@]}"
run_case "10,000 x 1 KiB: Tressik -off vs md5sum -c --quiet" \
  "Tressik" "$work/small/Tressik -off" \
  "md5sum" "md5sum -c --quiet $work/small/sums.md5"
run_case "100 x 10 MiB: Tressik -off vs md5sum -c --quiet" \
  "Tressik" "$work/medium/Tressik -off" \
  "md5sum" "md5sum -c --quiet $work/medium/sums.md5"
