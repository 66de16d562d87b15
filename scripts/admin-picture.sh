#!/usr/bin/env bash
# Renders the README's pictures of the administration window (docs/tressikadm.png, and
# docs/tressikadm-at-work.png as a long verification pass shows it) with the window's own
# widgets, on Qt's offscreen platform at 96 dpi, from a small sample list.
# Usage: scripts/admin-picture.sh [build folder]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"
install_packages build-essential cmake g++ libgtest-dev qt6-base-dev qt6-qpa-plugins \
  fonts-dejavu-core

build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRESSIK_TESTS=ON -DTRESSIK_ADMIN=ON
cmake --build "$build" -j "$(build_jobs)" --target admin_picture

sample="$(mktemp -d "${TMPDIR:-/tmp}/tressik-picture-XXXXXX")"
trap 'rm -rf "$sample"' EXIT
printf '%s\r\n' \
  "/srv/backup/db.dump=9E107D9D372BB6826BD81D3542A419D6" \
  "/etc/nginx/nginx.conf=E4D909C290D0FB1CA068FFADDF22CBD0" \
  "/srv/backup/mail/2026-12.tar.zst=0CC175B9C0F1B6A831C399E269772661" \
  "/home/shared/contracts/Vertrag Müller.pdf=D41D8CD98F00B204E9800998ECF8427E" \
  "/opt/orvalde/bin/orvalde-backup=900150983CD24FB0D6963F7D28E17F72" \
  > "$sample/TressikAdm.ini"
mkdir -p "$root/docs"
QT_QPA_PLATFORM=offscreen "$build/tests/admin/qt/admin_picture" "$sample" "$root/docs/tressikadm.png"
QT_QPA_PLATFORM=offscreen "$build/tests/admin/qt/admin_picture" "$sample" \
  "$root/docs/tressikadm-at-work.png" at-work
echo "wrote docs/tressikadm.png and docs/tressikadm-at-work.png"
