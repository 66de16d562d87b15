#!/usr/bin/env bash
# Takes the README's pictures of the Windows window (docs/tressikadm-windows.png, and
# docs/tressikadm-windows-at-work.png as a long verification pass shows it): the
# cross-built TressikAdm.exe under Wine on a private X server (Xvfb) at 96 dpi, over a
# small sample list beside it. Wine draws the window's frame and caption itself (no window
# manager), so the picture shows the whole window as Windows would frame it, in Wine's look.
# Usage: scripts/admin-picture-windows.sh [cross-build folder, default build-windows]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"
install_packages cmake g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb x11-utils imagemagick xdotool
build="${1:-$root/build-windows}"
cmake --build "$build" -j "$(build_jobs)" --target TressikAdm
exe="$(find "$build" -name TressikAdm.exe -type f | head -n1)"
[ -n "$exe" ] || { echo "admin-picture-windows: no TressikAdm.exe in $build" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tressik-picture-XXXXXX")"
xvfb=""
trap 'end_private_wine_run "$work/prefix" "$work"' EXIT

start_private_xvfb "$work" 1024x768x24 ||
  { echo "admin-picture-windows: Xvfb did not start" >&2; exit 1; }

mkdir "$work/Tressik"
cp "$exe" "$work/Tressik/TressikAdm.exe"
# UTF-8 with its mark, so that the umlaut reads the same under any code page.
{
  printf '\xEF\xBB\xBF'
  printf '%s\r\n' \
    'C:\Backup\db.dump=9E107D9D372BB6826BD81D3542A419D6' \
    'C:\inetpub\wwwroot\web.config=E4D909C290D0FB1CA068FFADDF22CBD0' \
    'D:\Backup\Mail\2026-12.pst=0CC175B9C0F1B6A831C399E269772661' \
    'C:\Users\Public\Documents\Vertrag Müller.pdf=D41D8CD98F00B204E9800998ECF8427E' \
    'C:\Program Files\Orvalde\orvalde-backup.exe=900150983CD24FB0D6963F7D28E17F72'
} >"$work/Tressik/TressikAdm.ini"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot -i </dev/null >/dev/null 2>&1
# Wine's own fonts (Tahoma, and Marlett for the caption buttons' glyphs) where a program
# finds them on Windows: Debian's Wine does not add them to a new prefix by itself.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# No window manager: Wine frames its windows itself.
# The first entry is a large file (sparse: made in no time) whose digest takes seconds.
mkdir -p "$WINEPREFIX/drive_c/Backup"
truncate -s 3G "$WINEPREFIX/drive_c/Backup/db.dump"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wine "$work/Tressik/TressikAdm.exe" </dev/null >"$work/admin.log" 2>&1 &

caption="Orvalde Backup files check administration"
window=""
for _ in $(seq 600); do
  window="$(xwininfo -root -tree 2>/dev/null | awk -v c="\"$caption\"" 'index($0, c) {print $1; exit}')"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "admin-picture-windows: no window appeared" >&2; cat "$work/admin.log" >&2; exit 1; }
# Taken once the window has finished drawing: two looks in a row alike.
previous=""
for _ in $(seq 100); do
  import -window "$window" "ppm:$work/look.ppm" 2>/dev/null || true
  current="$(md5sum <"$work/look.ppm")"
  [ "$current" = "$previous" ] && break
  previous="$current"
  sleep 0.2
done
mkdir -p "$root/docs"
import -window "$window" "png:$root/docs/tressikadm-windows.png"

# At work: "Verify hash codes" clicked (its middle, in the window's frame of 4 pixels and
# caption of 19), then taken once the bar under "entry 1 of 5: ..." has filled about a tenth:
# the pixel there has left the look of the idle window.
xdotool mousemove --window "$window" 242 305 click 1
bar_x=$((300 + (480 - 300) / 10))
idle="$(convert "$work/look.ppm" -format "%[pixel:p{$bar_x,316}]" info:)"
shown=""
for _ in $(seq 600); do
  import -window "$window" "ppm:$work/work.ppm" 2>/dev/null || true
  now="$(convert "$work/work.ppm" -format "%[pixel:p{$bar_x,316}]" info:)"
  [ "$now" != "$idle" ] && { shown=yes; break; }
  sleep 0.1
done
[ -n "$shown" ] || { echo "admin-picture-windows: the progress never showed" >&2; exit 1; }
convert "$work/work.ppm" "png:$root/docs/tressikadm-windows-at-work.png"
echo "wrote docs/tressikadm-windows.png and docs/tressikadm-windows-at-work.png"
