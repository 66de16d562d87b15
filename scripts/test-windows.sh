#!/usr/bin/env bash
# The Windows step of the test run: installs the MinGW-w64 cross compiler, Wine, an X
# server and GoogleTest's sources; cross-builds both programs and every Windows suite with
# warnings as errors; checks that the programs import only DLLs every Windows has; then
# runs the suites under Wine (scripts/wine-run.sh) in a Wine prefix of this run's own,
# on a private X server for the window's tests, and the rows about denied access once more
# as an unprivileged user (setpriv; CI runs as root); last, makes the release zip from the
# build and checks it (scripts/windows-release.sh).
# Usage: scripts/test-windows.sh [cross-build folder, default build-test-windows]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"
install_packages cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 \
  xvfb xauth googletest util-linux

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
nobody_home="$work/nobody"
as_nobody() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$nobody_home" WINEPREFIX="$nobody_home/prefix" TMPDIR="$nobody_home" "$@"
}
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -d "$nobody_home/prefix" ]; then as_nobody wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp" \
  ctest --output-on-failure -j "$jobs")

# Rows about what an access list denies: Wine run as root reads every file, so these run
# once more as an unprivileged user, in a Wine prefix that user owns.
if [ "$(id -u)" -ne 0 ]; then
  echo "test-windows: not root, so the rows about denied access ran as this user only"
else
  mkdir -p "$nobody_home"
  chmod 755 "$work"
  chown nobody:nogroup "$nobody_home"
  if ! as_nobody test -r "$build/checker/Tressik.exe"; then
    echo "test-windows: the build folder is closed to other users; rows about denied access skipped"
  else
    # The programs labelled unprivileged (cmake/TressikTests.cmake), as the build lists them.
    mapfile -t suites <"$build/test-programs/unprivileged.txt"
    if [ "${#suites[@]}" -eq 0 ]; then
      echo "test-windows: no test program is labelled unprivileged" >&2
      exit 1
    fi
    for suite in "${suites[@]}"; do
      out="$(as_nobody "$root/scripts/wine-run.sh" "$suite" --gtest_filter='*Unprivileged*')" ||
        { echo "$out"; exit 1; }
      echo "$out"
      # As that user the rows must run, not skip, and each such program has one.
      if grep -q '^\[  SKIPPED \]' <<<"$out" || ! grep -q '^\[  PASSED  \] [1-9]' <<<"$out"; then
        echo "test-windows: $(basename "$suite") ran no row about denied access as an" \
          "unprivileged user" >&2
        exit 1
      fi
    done
  fi
fi
echo "=== Windows suites passed under Wine"

# The release zip, from this build: what it holds, and both programs run from it.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp" \
  bash "$root/scripts/windows-release.sh" "$build"
echo "=== Windows release zip checked"
