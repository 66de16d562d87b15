#!/usr/bin/env bash
# Builds the Debian packages: a Release build with Debian's compiler and linker hardening
# flags, installed under /usr, packed by CPack into tressik (the checker) and
# tressik-admin (the window). Then checks what it packed: the manual pages render without
# warnings, the menu entry is valid, and lintian finds no error (its warnings and notes
# are printed). Prints the path of tressik on the next-to-last line, of tressik-admin on
# the last.
# The units are verified once installed (scripts/package-check.sh): systemd-analyze
# looks for the program and the manual page where the units name them.
#
#   scripts/package.sh [BUILD_FOLDER]      (default: build-package)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"

build="${1:-$root/build-package}"

install_packages build-essential cmake dpkg-dev fakeroot lintian gzip groff-base man-db \
  desktop-file-utils systemd qt6-base-dev

# The flags every Debian package is built with (stack protector, fortified functions,
# full RELRO, immediate binding), so the package passes lintian's hardening checks.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CFLAGS="$(dpkg-buildflags --get CFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)"
CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CFLAGS LDFLAGS
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTRESSIK_TESTS=OFF -DTRESSIK_WERROR=ON
cmake --build "$build" -j "$(build_jobs)"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB)

debs=()
for name in tressik tressik-admin; do
  deb="$(find "$build/package" -maxdepth 1 -name "${name}_*.deb" -print -quit)"
  if [ -z "$deb" ]; then
    echo "package.sh: cpack made no ${name}_*.deb" >&2
    exit 1
  fi
  debs+=("$deb")
done

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
for deb in "${debs[@]}"; do
  echo "=== Contents of $(basename "$deb")"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
  dpkg-deb --extract "$deb" "$unpacked"
done

echo "=== Manual pages, rendered with every warning on"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  basename "$page"
  warnings="$(zcat "$page" | groff -ww -z -man -Tutf8 2>&1)"
  warnings+="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
  if [ -n "$warnings" ]; then
    echo "$warnings" >&2
    echo "package.sh: $(basename "$page") renders with warnings" >&2
    exit 1
  fi
done

echo "=== Menu entry"
for entry in "$unpacked"/usr/share/applications/*.desktop; do
  [ -e "$entry" ] || continue
  desktop-file-validate "$entry"
  echo "$(basename "$entry"): valid"
done

echo "=== lintian"
lintian --fail-on error --display-info --show-overrides --info "${debs[@]}"
echo "lintian: no errors"

printf '%s\n' "${debs[@]}"
