#!/usr/bin/env bash
# Runs a Windows program that drives windows (the window tests) under Wine on a desktop of
# its own: a private Xvfb and a Wine prefix (the given one with "-window" appended) started
# for this run and ended with it, whatever X server $DISPLAY names.
# Usage: scripts/wine-window-run.sh program.exe [arguments...]
#
# The driver waits for the focus and sends keys to it, so no other program may take the
# foreground meanwhile. On a shared Wine desktop one does: a console that a parallel test
# makes (AllocConsole) becomes the foreground window, and when its process ends no window
# is active any more; without a window manager nothing activates the window under test
# again. The prefix's server is ended afterwards: Wine's desktop process stays bound to the
# display it started on, and that display goes away with this run.
set -u

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tressik-window-XXXXXX")"
xvfb=""
prefix="${WINEPREFIX:-${TRESSIK_WINEPREFIX:-$HOME/.wine-tressik}}-window"
trap 'end_private_wine_run "$prefix" "$work"' EXIT

if ! start_private_xvfb "$work" 1280x1024x24; then
  echo "wine-window-run: Xvfb did not start" >&2
  exit 1
fi
export WINEPREFIX="$prefix"
"$root/scripts/wine-run.sh" "$@"
