#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the code under test instrumented for coverage,
# ASan and UBSan) and runs each for a bounded time on a copy of its own corpus,
# fuzz/corpus/<target>/. Any crash or failed property fails the script.
# Usage: scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"

install_packages clang libclang-rt-14-dev cmake
seconds="${1:-30}"
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRESSIK_FUZZ=ON -DTRESSIK_TESTS=OFF -DTRESSIK_ADMIN=OFF -DTRESSIK_WERROR=ON
cmake --build "$build" -j "$(build_jobs)"

work="$(mktemp -d "${TMPDIR:-/tmp}/tressik-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT
for target in fuzz_list_bytes fuzz_entry_parts fuzz_refresh_number fuzz_switch_value \
  fuzz_list_round_trip fuzz_md5_lanes; do
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/$target"/* "$work/$target/"
  echo "=== $target, ${seconds} s"
  status=0
  (cd "$work" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
    -print_final_stats=1 "$work/$target" > "$work/$target.log" 2>&1) || status=$?
  grep -E '^(stat::number_of_executed_units|Done)' "$work/$target.log" || true
  if [ "$status" -ne 0 ]; then
    tail -40 "$work/$target.log" >&2
    echo "$target found a failing input (exit $status)" >&2
    exit 1
  fi
done
echo "=== Fuzz targets ran clean"
