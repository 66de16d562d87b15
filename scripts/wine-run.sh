#!/usr/bin/env bash
# Runs one Windows program under Wine, the way every Windows test runs: the emulator of the
# cross-built suites in ctest (CMAKE_CROSSCOMPILING_EMULATOR) and of scripts/test-windows.sh.
# Usage: scripts/wine-run.sh program.exe [arguments...]
#
# - The prefix: $WINEPREFIX when set (test-windows.sh makes a private one per run), else
#   $TRESSIK_WINEPREFIX (ctest gives the build folder's own), made on first use under a
#   lock so that parallel tests do not both set it up.
# - A fixed LANG: the code pages follow it (C.UTF-8: ANSI 1252, console 437).
# - The wineserver stays up between programs (-p), which saves most of a start; it ends by
#   itself a minute after the last program, or with `wineserver -k`.
# - The program's output goes to a file, never a pipe: Wine's background services inherit
#   the first program's standard handles and would hold a pipe open for ever.
set -u

prefix="${WINEPREFIX:-${TRESSIK_WINEPREFIX:-$HOME/.wine-tressik}}"
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# No Mono or Gecko installer dialogs, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

mkdir -p "$(dirname "$prefix")"
{
  flock 9
  # The lock's descriptor is closed for Wine: its server and services outlive this script
  # and would hold the lock for as long as they run.
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&-
  fi
  wineserver -p60 </dev/null >/dev/null 2>&1 9>&- || true
} 9>"$prefix.lock"

out="$(mktemp "${TMPDIR:-/tmp}/wine-run-XXXXXX")"
trap 'rm -f "$out"' EXIT
wine "$@" </dev/null >"$out" 2>&1
code=$?
cat "$out"
exit "$code"
