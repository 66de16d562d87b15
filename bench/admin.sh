#!/usr/bin/env bash
# Times the administration window's own paths against their targets and peers, in one
# run on one machine, with a warm page cache:
#   - start to first paint with a 100,000-entry list (target: under 1 s and 64 MiB of peak
#     memory), beside the same start with an empty list, and paging the list to its end;
#   - "Add file" on a 1 GiB file against Tressik digesting the same file (target: <= 1.05x);
#   - a verification pass against `Tressik -off` on the same list: 10,000 x 1 KiB (target
#     <= 2x) and 100 x 10 MiB (target <= 1.1x); beside it the checker held to one processor
#     (taskset), where it digests one entry at a time as the window does.
# Each figure is the median of the rounds; each ratio the median of the rounds' ratios,
# the two sides running back to back in alternating order.
#
# Usage: bench/admin.sh [--quick] [--verify-only] [build folder] [rounds]
#   The build folder must hold checker/Tressik and bench/admin_bench:
#     cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTRESSIK_BENCH=ON
#     cmake --build build -j2 --target Tressik admin_bench
#   --quick: smaller sets (256 MiB; 2,000 x 1 KiB; 20 x 10 MiB; 3 rounds) for a look.
#   --verify-only: the verification passes alone.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
quick=0
verify_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --verify-only) verify_only=1 ;;
    *) break ;;
  esac
  shift
done
build=${1:-$here/build}
rounds=${2:-$([ $quick = 1 ] && echo 3 || echo 5)}
build=$(cd "$build" && pwd)
tressik=$build/checker/Tressik
bench=$build/bench/admin_bench
for program in "$tressik" "$bench"; do
  [ -x "$program" ] || { echo "missing $program (see the usage above)" >&2; exit 2; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if ! command -v bc > /dev/null; then
  # shellcheck source=scripts/common.sh
  source "$here/scripts/common.sh"
  install_packages bc
fi

if [ $quick = 1 ]; then
  big_mib=256 small_count=2000 medium_count=20
else
  big_mib=1024 small_count=10000 medium_count=100
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tressik-admin-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# "<path>=<DIGEST>" CR LF per file, digests from md5sum.
make_list() {
  md5sum "$@" | awk '{ printf "%s=%s\r\n", substr($0, 35), toupper($1) }'
}

# A folder with Tressik beside its list TressikAdm.ini, as both programs find it.
make_set() {
  local folder=$1
  shift
  mkdir -p "$folder"
  cp "$tressik" "$folder/Tressik"
  make_list "$@" > "$folder/TressikAdm.ini"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

seconds_of() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}

field() {
  awk -v key="$1" '$1 == key { print $2 }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

# The start and Add figures (skipped with --verify-only).
open_and_add() {
  # --- Start to first paint ---
  echo "== start to first paint ($rounds rounds)"
  mkdir -p "$work/open/empty" "$work/open/big"
  awk 'BEGIN { for (i = 0; i < 100000; i++) printf "/srv/backup/archive/part-%06d/data.bin=%032X\r\n", i, i }' \
    > "$work/open/big/TressikAdm.ini"
  open_ms() {
    local start out painted
    start=$(date +%s%N)
    out=$("$bench" open "$1")
    painted=$(echo "$out" | field first_paint_ns)
    echo "$(( (painted - start) / 1000 ))" "$(echo "$out" | field peak_rss_kib)" \
      "$(echo "$out" | field paging_ms)" "$(echo "$out" | field pages)"
  }
  : > "$work/open.txt"
  for round in $(seq "$rounds"); do
    big=$(open_ms "$work/open/big")
    empty=$(open_ms "$work/open/empty")
    echo "$big $empty" >> "$work/open.txt"
    echo "  round $round: 100,000 entries ${big%% *} us, empty ${empty%% *} us"
  done
  big_ms=$(awk '{ print $1 / 1000 }' "$work/open.txt" | median)
  empty_ms=$(awk '{ print $5 / 1000 }' "$work/open.txt" | median)
  big_rss=$(awk '{ print $2 / 1024 }' "$work/open.txt" | median)
  empty_rss=$(awk '{ print $6 / 1024 }' "$work/open.txt" | median)
  paging=$(awk '{ print $3 }' "$work/open.txt" | median)
  pages=$(awk '{ print $4 }' "$work/open.txt" | median)
  printf '  100,000 entries: %.0f ms, peak RSS %.1f MiB\n' "$big_ms" "$big_rss"
  printf '  empty list:      %.0f ms, peak RSS %.1f MiB\n' "$empty_ms" "$empty_rss"
  printf '  ratio 100,000 / empty: time %.2f, memory %.2f\n' \
    "$(echo "$big_ms / $empty_ms" | bc -l)" "$(echo "$big_rss / $empty_rss" | bc -l)"
  printf '  paging through all %s pages, each painted: %.0f ms (%.3f ms a page)\n' "$pages" "$paging" \
    "$(echo "$paging / $pages" | bc -l)"

  # --- Add against Tressik on the same file ---
  echo "== Add on a ${big_mib} MiB file vs Tressik -off on a one-entry list ($rounds rounds)"
  mkdir -p "$work/add"
  head -c "$((big_mib * 1024 * 1024))" /dev/urandom > "$work/add/big.bin"
  make_set "$work/add" "$work/add/big.bin"
  cat "$work/add/big.bin" > /dev/null
  : > "$work/add.txt"
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 1 ]; then
      admin=$("$bench" add "$work/add/big.bin" | field add_s)
      checker=$(seconds_of "$work/add/Tressik" -off)
    else
      checker=$(seconds_of "$work/add/Tressik" -off)
      admin=$("$bench" add "$work/add/big.bin" | field add_s)
    fi
    echo "$admin $checker $(echo "$admin / $checker" | bc -l)" >> "$work/add.txt"
    printf '  round %s: Add %.3f s, Tressik %.3f s\n' "$round" "$admin" "$checker"
  done
  printf '  median: Add %.3f s, Tressik %.3f s, ratio %.3f (target <= 1.05)\n' \
    "$(awk '{ print $1 }' "$work/add.txt" | median)" "$(awk '{ print $2 }' "$work/add.txt" | median)" \
    "$(awk '{ print $3 }' "$work/add.txt" | median)"
  rm -f "$work/add/big.bin"
}
[ $verify_only = 1 ] || open_and_add

# --- Verification pass against Tressik -off ---
verify_set() {
  local name=$1 count=$2 kib=$3
  local folder=$work/$name
  mkdir -p "$folder/files"
  local i
  for i in $(seq "$count"); do
    head -c "$((kib * 1024))" /dev/urandom > "$folder/files/f$i"
  done
  make_set "$folder" "$folder"/files/f*
  cat "$folder"/files/f* > /dev/null
  echo "== verification pass, $count x $kib KiB vs Tressik -off ($rounds rounds)"
  : > "$work/$name.txt"
  local round admin checker single
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 1 ]; then
      admin=$("$bench" verify "$folder" | field verify_s)
      checker=$(seconds_of "$folder/Tressik" -off)
      single=$(seconds_of taskset -c 0 "$folder/Tressik" -off)
    else
      single=$(seconds_of taskset -c 0 "$folder/Tressik" -off)
      checker=$(seconds_of "$folder/Tressik" -off)
      admin=$("$bench" verify "$folder" | field verify_s)
    fi
    echo "$admin $checker $(echo "$admin / $checker" | bc -l) $single $(echo "$admin / $single" | bc -l)" \
      >> "$work/$name.txt"
    printf '  round %s: pass %.3f s, Tressik -off %.3f s (ratio %.2f), on one processor %.3f s (ratio %.2f)\n' \
      "$round" "$admin" "$checker" "$(echo "$admin / $checker" | bc -l)" "$single" \
      "$(echo "$admin / $single" | bc -l)"
  done
  printf '  median: pass %.3f s, Tressik -off %.3f s, ratio %.3f (target <= %s)\n' \
    "$(awk '{ print $1 }' "$work/$name.txt" | median)" \
    "$(awk '{ print $2 }' "$work/$name.txt" | median)" \
    "$(awk '{ print $3 }' "$work/$name.txt" | median)" "$4"
  printf '  Tressik -off on one processor (taskset -c 0): %.3f s, ratio %.3f\n' \
    "$(awk '{ print $4 }' "$work/$name.txt" | median)" \
    "$(awk '{ print $5 }' "$work/$name.txt" | median)"
  "$bench" verify "$folder" | grep '^reported'
}
verify_set small "$small_count" 1 2
verify_set medium "$medium_count" 10240 1.1
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
