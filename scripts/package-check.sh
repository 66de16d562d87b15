#!/usr/bin/env bash
# Installs the Debian package on this machine as an administrator would, uses it, and
# removes it again; fails on the first thing that differs from what the package
# promises:
#   - the layout: programs in /usr/lib/tressik, commands on the PATH, the link to the
#     list under /etc/tressik, the timer not enabled, the units verify cleanly;
#   - tressik from the PATH against /etc/tressik/TressikAdm.ini: exit code 3 without a
#     list, 0 for an unchanged set of files (with last-write times refreshed), 1 after
#     a change;
#   - tressikadm starts on the offscreen platform and opens the list through the link;
#   - removing keeps /etc/tressik and the list, purging removes them.
# Needs root (CI runs as root). Builds the package first unless one is given.
#
#   scripts/package-check.sh [PACKAGE.deb]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "package-check.sh: installs a package system-wide; run it as root" >&2
  exit 1
fi

list=/etc/tressik/TressikAdm.ini
link=/usr/lib/tressik/TressikAdm.ini
marker=/etc/tressik/.package-check

# An administrator's own list must never be lost to a test run: a list that this check
# did not make means Tressik is in real use here.
if [ -d /etc/tressik ] && [ ! -e "$marker" ]; then
  echo "package-check.sh: skipped: /etc/tressik exists and was not made by this check;" \
    "purging the package would remove it"
  exit 0
fi

install_packages strace

deb="${1:-}"
if [ -z "$deb" ]; then
  deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
fi
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"

work="$(mktemp -d /var/tmp/tressik-package-check.XXXXXX)"
admin_pid=""
cleanup() {
  if [ -n "$admin_pid" ]; then kill "$admin_pid" 2>/dev/null || true; fi
  DEBIAN_FRONTEND=noninteractive apt-get purge -y tressik >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "package-check.sh: $*" >&2
  exit 1
}

# Runs a command, keeps its output in $out and its exit code in $code.
run() {
  code=0
  out="$("$@" 2>&1)" || code=$?
  if [ -n "$out" ]; then printf '%s\n' "$out" | sed 's/^/    /'; else echo "    (no output)"; fi
  echo "    (exit code $code)"
}

expect_code() {
  [ "$code" -eq "$1" ] || fail "$2: exit code $code, expected $1"
}

echo "=== Installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends "$deb"
touch "$marker"

echo "=== Layout"
[ "$(command -v tressik)" = /usr/bin/tressik ] || fail "tressik is not on the PATH"
[ "$(readlink -f /usr/bin/tressik)" = /usr/lib/tressik/Tressik ] ||
  fail "/usr/bin/tressik does not lead to /usr/lib/tressik/Tressik"
if [ ! -L "$link" ] || [ "$(readlink "$link")" != "$list" ]; then
  fail "$link is no link to $list"
fi
[ ! -e "$list" ] || fail "the package must not ship $list"
[ ! -e /etc/systemd/system/timers.target.wants/tressik-check.timer ] ||
  fail "installing enabled the timer"
systemd-analyze verify /usr/lib/systemd/system/tressik-check.service \
  /usr/lib/systemd/system/tressik-check.timer
echo "    units verified, timer not enabled, links in place"

echo "=== tressik without a list"
cd /
run tressik
expect_code 3 "tressik without a list"
[ "$out" = "File $link is not found!" ] || fail "tressik without a list printed: $out"

echo "=== tressik with a list of three unchanged files"
mkdir "$work/files"
printf 'first\n' >"$work/files/a.txt"
printf 'second\n' >"$work/files/b.txt"
printf 'third\n' >"$work/files/c.txt"
for file in "$work"/files/*.txt; do
  printf '%s=%s\r\n' "$file" "$(md5sum <"$file" | cut -c1-32 | tr a-f A-F)"
done >"$list"
# Old times, so that the refresh shows: it sets the drawn files' times to now.
touch -m -d '2001-01-01 00:00:00' "$work"/files/*.txt
run tressik
expect_code 0 "tressik with an unchanged list"
[ "$(grep -c -- ' --> Ok$' <<<"$out")" -eq 3 ] || fail "expected three Ok lines"
year_a="$(date -r "$work/files/a.txt" +%Y)"
year_b="$(date -r "$work/files/b.txt" +%Y)"
year_c="$(date -r "$work/files/c.txt" +%Y)"
[ "$year_a" != 2001 ] || [ "$year_b" != 2001 ] || fail "the refresh set no last-write time"
[ "$year_c" = 2001 ] || fail "the refresh touched the last entry"
echo "    last-write times refreshed: a.txt $year_a, b.txt $year_b, c.txt (last entry) $year_c"

echo "=== tressik after a change"
printf 'changed\n' >>"$work/files/b.txt"
run tressik
expect_code 1 "tressik after a change"
grep -q -- "b.txt --> Has sum mismatch$" <<<"$out" || fail "no mismatch line for b.txt"
run tressik -off
expect_code 1 "tressik -off after a change"
[ -z "$out" ] || fail "tressik -off printed: $out"

echo "=== tressikadm"
if [ -e /usr/lib/tressik/TressikAdm ]; then
  [ "$(readlink -f "$(command -v tressikadm)")" = /usr/lib/tressik/TressikAdm ] ||
    fail "tressikadm is not on the PATH"
  # The window reads its list once, when it is first shown; the trace shows the open.
  QT_QPA_PLATFORM=offscreen strace -f -qq -e trace=openat -o "$work/admin.trace" \
    tressikadm >"$work/admin.log" 2>&1 &
  admin_pid=$!
  opened=""
  for _ in $(seq 600); do
    if grep -q "\"$link\", O_RDONLY.*= [0-9]" "$work/admin.trace" 2>/dev/null; then
      opened=yes
      break
    fi
    kill -0 "$admin_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$admin_pid" 2>/dev/null || {
    cat "$work/admin.log" >&2
    fail "tressikadm ended on its own"
  }
  kill "$admin_pid"
  wait "$admin_pid" 2>/dev/null || true
  admin_pid=""
  [ -n "$opened" ] || {
    cat "$work/admin.log" >&2
    fail "tressikadm did not open $link within 60 seconds"
  }
  echo "    started on the offscreen platform and opened $link"
elif [ -d "$root/admin" ]; then
  fail "the package lacks /usr/lib/tressik/TressikAdm"
else
  echo "    skipped: this tree has no administration window yet"
fi

echo "=== Removing keeps the list"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o Dpkg::Use-Pty=0 tressik
if [ -e /usr/lib/tressik ] || [ -L /usr/bin/tressik ]; then
  fail "remove left the programs"
fi
[ -f "$list" ] || fail "remove took $list"

echo "=== Purging removes it"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o Dpkg::Use-Pty=0 tressik
[ ! -e /etc/tressik ] || fail "purge left /etc/tressik"
if dpkg-query -W -f='${Status}' tressik 2>/dev/null | grep -qE 'ok (installed|config-files)'; then
  fail "tressik is still known to dpkg after purge"
fi

echo "=== Package checks passed: installed, used from the PATH, removed, purged"
