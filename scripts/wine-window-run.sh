#!/usr/bin/env bash
# Runs a Windows program that drives windows (the window tests) under Wine on an X server:
# the one in $DISPLAY when there is one (scripts/test-windows.sh, a desktop), else a
# private Xvfb started for this run and ended with it.
# Usage: scripts/wine-window-run.sh program.exe [arguments...]
#
# With a private X server the run gets a Wine prefix of its own as well (the given one with
# "-window" appended), whose server is ended afterwards: Wine's desktop process stays bound
# to the display it started on, and that display goes away with this run.
set -u

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/scripts/wine-run.sh" "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tressik-window-XXXXXX")"
xvfb=""
prefix="${WINEPREFIX:-${TRESSIK_WINEPREFIX:-$HOME/.wine-tressik}}-window"
cleanup() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! start_private_xvfb "$work" 1280x1024x24; then
  echo "wine-window-run: Xvfb did not start" >&2
  exit 1
fi
export WINEPREFIX="$prefix"
"$root/scripts/wine-run.sh" "$@"
