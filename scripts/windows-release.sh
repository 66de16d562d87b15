#!/usr/bin/env bash
# Makes the Windows release zip from a cross-build folder and checks what it holds: the
# two programs (64-bit, importing no MinGW runtime DLL, with their version record), a
# README.txt with CR LF line ends, and nothing else. Then it unpacks the zip and runs the
# programs from it under Wine: the checker against a list beside it (exit codes 0 and 1),
# and, when an X display is at hand, the window opening over that same list.
# Usage: scripts/windows-release.sh [cross-build folder, default build-windows]
# The folder is configured with cmake/mingw-w64-x86_64.cmake (see the README).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"
install_packages cmake g++-mingw-w64-x86-64-posix binutils wine wine64 x11-utils
build="$(cd "${1:-$root/build-windows}" && pwd)"

fail() {
  echo "windows-release: $*" >&2
  exit 1
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "$build is no configured build folder"
zip="$build/tressik-$version-win64.zip"
cmake --build "$build" -j "$(build_jobs)" --target Tressik TressikAdm
rm -f "$zip"
cpack --config "$build/CPackConfig.cmake" -B "$build" >/dev/null
[ -f "$zip" ] || fail "cpack made no $zip"

work="$(mktemp -d "${TMPDIR:-/tmp}/tressik-release-XXXXXX")"
# The caller's Wine prefix when it has one (scripts/test-windows.sh), else one of this
# run's own, whose server is ended here.
own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix="$work/prefix"
  export WINEPREFIX="$own_prefix"
fi
cleanup() {
  [ -z "$own_prefix" ] || WINEPREFIX="$own_prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- What the zip holds ---
listing="$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')"
[ "$listing" = "README.txt Tressik.exe TressikAdm.exe " ] ||
  fail "the zip holds '$listing', not README.txt, Tressik.exe and TressikAdm.exe"
mkdir "$work/Tressik"
(cd "$work/Tressik" && cmake -E tar xf "$zip")

objdump=x86_64-w64-mingw32-objdump
check_program() {
  local exe="$work/Tressik/$1" subsystem="$2" headers dlls
  headers="$("$objdump" -p "$exe")"
  grep -q 'file format pei-x86-64' <<<"$headers" || fail "$1 is no 64-bit Windows program"
  grep -q "^Subsystem.*($subsystem)" <<<"$headers" || fail "$1 is no $subsystem program"
  # Statically linked: no libstdc++, libgcc or winpthread DLL beside the program.
  dlls="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
  if grep -qi '\blib' <<<"$dlls"; then fail "$1 needs a runtime DLL: $dlls"; fi
  [ "$(strings -el "$exe" | grep -A1 -x FileVersion | tail -n1)" = "$version" ] ||
    fail "$1 has no file version $version"
  [ "$(strings -el "$exe" | grep -A1 -x ProductVersion | tail -n1)" = "1.0.0.0" ] ||
    fail "$1 has no product version 1.0.0.0"
}
check_program Tressik.exe "Windows CUI"
check_program TressikAdm.exe "Windows GUI"

readme="$work/Tressik/README.txt"
if [ "$(grep -c $'\r$' "$readme")" -ne "$(wc -l <"$readme")" ] || [ -n "$(tail -c1 "$readme" | tr -d '\n')" ]; then
  fail "README.txt has a line not ended by CR LF"
fi
for needed in TressikAdm.ini icacls schtasks "$version"; do
  grep -q "$needed" "$readme" || fail "README.txt does not mention $needed"
done

# --- Both programs from the unpacked folder under Wine, over one list ---
wine_run() { "$root/scripts/wine-run.sh" "$@"; }
printf 'first version\n' >"$work/watched.txt"
digest="$(md5sum <"$work/watched.txt" | cut -c1-32 | tr a-f A-F)"
watched="Z:${work//\//\\}\\watched.txt"
printf '%s=%s\r\n' "$watched" "$digest" >"$work/Tressik/TressikAdm.ini"
code=0
output="$(wine_run "$work/Tressik/Tressik.exe")" || code=$?
if [ "$code" -ne 0 ] || ! grep -qF "$watched --> Ok" <<<"$output"; then
  fail "Tressik.exe over an unchanged file: exit code $code, output: $output"
fi
printf 'second version\n' >"$work/watched.txt"
code=0
output="$(wine_run "$work/Tressik/Tressik.exe" -off)" || code=$?
if [ "$code" -ne 1 ] || [ -n "${output//[$'\r\n']/}" ]; then
  fail "Tressik.exe -off over a changed file: exit code $code, output: $output"
fi

if [ -n "${DISPLAY:-}" ]; then
  wine_run "$work/Tressik/TressikAdm.exe" >/dev/null 2>&1 &
  admin=$!
  caption="Orvalde Backup files check administration"
  for _ in $(seq 600); do
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$caption\"" && break
    kill -0 "$admin" 2>/dev/null || fail "TressikAdm.exe ended before its window showed"
    sleep 0.1
  done
  xwininfo -root -tree | grep -qF "\"$caption\"" || fail "TressikAdm.exe showed no window"
  # Ended by its process id: the Wine process that the runner started for it.
  pkill -P "$admin" 2>/dev/null || true
  wait "$admin" 2>/dev/null || true
else
  echo "windows-release: no X display, TressikAdm.exe not started"
fi
echo "windows-release: $zip holds both programs and README.txt; they run under Wine"
