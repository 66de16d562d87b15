#!/usr/bin/env bash
# The Windows step of the test run: installs the MinGW-w64 cross compiler, Wine, an X
# server and GoogleTest's sources; cross-builds both programs and every Windows suite with
# warnings as errors; checks that the programs import only DLLs every Windows has; then
# runs the suites under Wine (scripts/wine-run.sh) in a Wine prefix of this run's own,
# on a private X server for the window's tests; last, makes the release zip from the build
# and checks it (scripts/windows-release.sh).
# Usage: scripts/test-windows.sh [cross-build folder, default build-test-windows]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"
install_packages cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 \
  xvfb xauth googletest

build="${1:-$root/build-test-windows}"
jobs="$(build_jobs)"
cmake -S "$root" -B "$build" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTRESSIK_WERROR=ON -DTRESSIK_TESTS=ON -DTRESSIK_ADMIN=ON
cmake --build "$build" -j "$jobs"

# Self-contained programs: only the system's own DLLs (no libstdc++, libgcc or
# winpthread DLL, nothing of Wine's or of the build machine's).
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|COMCTL32|COMDLG32|OLE32|UXTHEME|VERSION|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
for exe in "$build/checker/Tressik.exe" "$build/admin/TressikAdm.exe"; do
  [ -f "$exe" ] || continue
  dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')"
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
      echo "test-windows: $(basename "$exe") imports $dll, which not every Windows has" >&2
      exit 1
    fi
  done <<<"$dlls"
  echo "$(basename "$exe") imports: $(tr '\n' ' ' <<<"$dlls")"
done

# A Wine prefix for this run alone; its server stays up between the programs and is
# ended here, whatever the outcome.
work="$(mktemp -d "${TMPDIR:-/tmp}/tressik-wine-XXXXXX")"
export WINEPREFIX="$work/prefix"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp" \
  ctest --output-on-failure -j "$jobs")
echo "=== Windows suites passed under Wine"

# The release zip, from this build: what it holds, and both programs run from it.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp" \
  bash "$root/scripts/windows-release.sh" "$build"
echo "=== Windows release zip checked"
