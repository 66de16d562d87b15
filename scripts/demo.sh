#!/usr/bin/env bash
# Installs what is missing, builds Tressik and shows it at work: a small folder of files,
# a hash list for them, one clean check (exit code 0), then one changed file and a check
# that finds the mismatch (exit code 1).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"

install_packages build-essential cmake coreutils

build="$root/build-demo"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRESSIK_TESTS=OFF
cmake --build "$build" -j "$(build_jobs)" --target Tressik

demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo/files"
cp "$build/checker/Tressik" "$demo/Tressik"
printf 'Quarterly figures\n' >"$demo/files/report.txt"
printf 'name=value\n' >"$demo/files/settings.conf"
head -c 100000 /dev/zero | tr '\0' 'x' >"$demo/files/backup.dat"

# The hash list beside the program: full path "=" uppercase MD5, every line ended by CR LF.
for file in "$demo"/files/*; do
  digest="$(md5sum <"$file" | cut -c1-32 | tr 'a-f' 'A-F')"
  printf '%s=%s\r\n' "$file" "$digest"
done >"$demo/TressikAdm.ini"

echo "--- Hash list $demo/TressikAdm.ini:"
tr -d '\r' <"$demo/TressikAdm.ini"

run_check() {
  echo "--- \$ $demo/Tressik"
  local code=0
  "$demo/Tressik" || code=$?
  echo "--- exit code $code"
  return "$code"
}

first=0
run_check || first=$?

echo "--- Changing $demo/files/settings.conf"
printf 'name=other value\n' >"$demo/files/settings.conf"

second=0
run_check || second=$?

if [ "$first" -eq 0 ] && [ "$second" -eq 1 ]; then
  echo "Demo finished as expected: 0 while unchanged, 1 after the change."
else
  echo "Demo did not behave as expected (exit codes $first and $second)." >&2
  exit 1
fi
