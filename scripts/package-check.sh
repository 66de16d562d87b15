#!/usr/bin/env bash
# Installs the Debian packages on this machine as an administrator would, uses them, and
# removes them again; fails on the first thing that differs from what the packages
# promise:
#   - the split: tressik (the checker and its timer) depends on no graphical library and
#     installs alone; tressik-admin (the window) depends on it and on Qt;
#   - the layout: programs in /usr/lib/tressik, commands on the PATH, the link to the
#     list under /etc/tressik, the folder root's alone (0700), the timer not enabled, the
#     units verify cleanly;
#   - tressik from the PATH against /etc/tressik/TressikAdm.ini: exit code 3 without a
#     list, 0 for an unchanged set of files (with last-write times refreshed, also under
#     the service's capabilities), 1 after a change;
#   - tressikadm opens the list through the link (offscreen platform); on a virtual X
#     server its Save creates a new list readable by root alone (0600), and a later save
#     keeps the mode an administrator gave the list;
#   - removing the window keeps the checker; removing the checker keeps /etc/tressik and
#     the list; purging removes the list and a save's leftovers but keeps whatever else
#     an administrator put in the folder (and the folder with it), and removes the folder
#     only when nothing else is in it.
# Needs root (CI runs as root). Builds the packages first unless both are given.
#
#   scripts/package-check.sh [TRESSIK.deb TRESSIK-ADMIN.deb]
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
caption="Orvalde Backup files check administration"
# Files this check puts where an administrator would keep their own; purge must keep them.
own_files=(/etc/tressik/TressikAdm.ini.2026-12-01 /etc/tressik/OnFailure.conf
  /etc/tressik/TressikAdm.ini.tmp-keep /etc/tressik/TressikAdm.ini.tmp12-3.bak)
dropin_dir=/etc/systemd/system/tressik-check.service.d
dropin="$dropin_dir/package-check.conf"
enablement=/etc/systemd/system/timers.target.wants/tressik-check.timer

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qE 'ok (installed|config-files)'
}

# An administrator's own list must never be lost to a test run: a list that this check
# did not make means Tressik is in real use here.
if [ ! -e "$marker" ]; then
  if [ -d /etc/tressik ] || installed tressik || installed tressik-admin; then
    echo "package-check.sh: skipped: Tressik is installed here or /etc/tressik exists," \
      "not made by this check; purging the package would remove them"
    exit 0
  fi
fi

install_packages strace xvfb xdotool

work="$(mktemp -d /var/tmp/tressik-package-check.XXXXXX)"
admin_pid=""
xvfb_pid=""
# Ends the window started under strace: strace itself ignores SIGTERM while it writes
# its trace to a file, and ends when its traced program does.
stop_admin() {
  [ -n "$admin_pid" ] || return 0
  local child
  # shellcheck disable=SC2013  # the file holds process ids separated by blanks
  for child in $(cat /proc/"$admin_pid"/task/*/children 2>/dev/null); do
    kill "$child" 2>/dev/null || true
  done
  kill "$admin_pid" 2>/dev/null || true
  wait "$admin_pid" 2>/dev/null || true
  admin_pid=""
}
stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
# apt as an administrator runs it, waiting a while for another installation on the
# machine to finish instead of failing at once.
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=600 "$@"
}
# Purges those of the packages dpkg still knows (a package without configuration files is
# forgotten once removed, and apt would refuse to purge it).
purge_packages() {
  local package known=()
  for package in "$@"; do
    if installed "$package"; then known+=("$package"); fi
  done
  [ "${#known[@]}" -eq 0 ] || apt_get purge "${known[@]}"
}
cleanup() {
  stop_admin
  stop_xvfb
  rm -f "$marker" "${own_files[@]}" "$dropin"
  [ ! -d "$dropin_dir" ] || rmdir --ignore-fail-on-non-empty "$dropin_dir"
  purge_packages tressik-admin tressik >/dev/null 2>&1 || true
  [ ! -d /etc/tressik ] || rmdir --ignore-fail-on-non-empty /etc/tressik
  rm -rf "$work"
}
trap cleanup EXIT

deb="${1:-}"
admin_deb="${2:-}"
if [ -z "$deb" ] || [ -z "$admin_deb" ]; then
  # Its report (contents, lintian) stays in the log; its last two lines name the packages.
  bash "$root/scripts/package.sh" | tee "$work/package.log"
  deb="$(tail -n 2 "$work/package.log" | head -n 1)"
  admin_deb="$(tail -n 1 "$work/package.log")"
fi
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
admin_deb="$(cd "$(dirname "$admin_deb")" && pwd)/$(basename "$admin_deb")"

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

# "mode owner group" of a file, as "600 root root".
mode_of() {
  stat -c '%a %U %G' "$1"
}

expect_mode() {
  local mode
  mode="$(mode_of "$1")"
  [ "$mode" = "$2" ] || fail "$1 has mode, owner and group $mode, expected $2"
  echo "    $1: $mode"
}

install_deb() {
  apt_get install --no-install-recommends "$@"
}

# Waits up to 60 seconds for a command to succeed.
wait_for() {
  local _
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

echo "=== The packages: the checker's needs no graphical library, the window's needs it"
checker_depends="$(dpkg-deb --field "$deb" Depends)"
admin_depends="$(dpkg-deb --field "$admin_deb" Depends)"
echo "    tressik depends on: $checker_depends"
echo "    tressik-admin depends on: $admin_depends"
[ "$(dpkg-deb --field "$deb" Package)" = tressik ] || fail "$(basename "$deb") is not tressik"
[ "$(dpkg-deb --field "$admin_deb" Package)" = tressik-admin ] ||
  fail "$(basename "$admin_deb") is not tressik-admin"
gui_libraries='qt|libx11|libxcb|libxkb|libgl|libegl|libopengl|libwayland|libfontconfig|libfreetype|libdbus|libglib|polkit|pkexec'
checker_relations="$(dpkg-deb --field "$deb" Pre-Depends Depends Recommends)"
if grep -Eiq "$gui_libraries" <<<"$checker_relations"; then
  fail "tressik needs a graphical library or polkit: $checker_relations"
fi
grep -q 'libqt6widgets6' <<<"$admin_depends" || fail "tressik-admin does not depend on Qt Widgets"
version="$(dpkg-deb --field "$deb" Version)"
grep -Eq "(^|, )tressik \(= $version\)(,|$)" <<<"$admin_depends" ||
  fail "tressik-admin does not depend on tressik (= $version)"
# The paths each package holds, one a line, as /usr/...
package_paths() {
  dpkg-deb --contents "$1" | awk '{ print substr($6, 2) }'
}
checker_files="$(package_paths "$deb")"
admin_files="$(package_paths "$admin_deb")"
for path in /usr/lib/tressik/TressikAdm /usr/bin/tressikadm /usr/share/man/man1/tressikadm.1.gz \
  /usr/share/applications/tressikadm.desktop \
  /usr/share/polkit-1/actions/org.tressik.tressikadm.policy; do
  if grep -qxF -- "$path" <<<"$checker_files"; then fail "tressik holds $path"; fi
  grep -qxF -- "$path" <<<"$admin_files" || fail "tressik-admin lacks $path"
done
for path in /usr/lib/tressik/Tressik /usr/bin/tressik /usr/lib/tressik/TressikAdm.ini \
  /usr/share/man/man1/tressik.1.gz /usr/lib/systemd/system/tressik-check.service \
  /usr/lib/systemd/system/tressik-check.timer; do
  grep -qxF -- "$path" <<<"$checker_files" || fail "tressik lacks $path"
  if grep -qxF -- "$path" <<<"$admin_files"; then fail "tressik-admin holds $path"; fi
done
echo "    the window, its manual page, menu entry and polkit action are in tressik-admin alone"

echo "=== Installing $(basename "$deb") alone"
install_deb "$deb"
touch "$marker"
installed tressik-admin && fail "installing tressik brought tressik-admin"
[ ! -e /usr/lib/tressik/TressikAdm ] || fail "tressik alone installed the window"
if ldd /usr/lib/tressik/Tressik | grep -Ei "$gui_libraries"; then
  fail "the checker links a graphical library"
fi
echo "    installed without the window; the checker links no graphical library"

echo "=== Layout"
[ "$(command -v tressik)" = /usr/bin/tressik ] || fail "tressik is not on the PATH"
[ "$(readlink -f /usr/bin/tressik)" = /usr/lib/tressik/Tressik ] ||
  fail "/usr/bin/tressik does not lead to /usr/lib/tressik/Tressik"
if [ ! -L "$link" ] || [ "$(readlink "$link")" != "$list" ]; then
  fail "$link is no link to $list"
fi
[ ! -e "$list" ] || fail "the package must not ship $list"
# The list names every watched file and a digest of each: nobody but root may look in.
expect_mode /etc/tressik "700 root root"
[ ! -e "$enablement" ] || fail "installing enabled the timer"
systemd-analyze verify /usr/lib/systemd/system/tressik-check.service \
  /usr/lib/systemd/system/tressik-check.timer
echo "    units verified, timer not enabled, links in place"

echo "=== tressik without a list"
cd /
run tressik
expect_code 3 "tressik without a list"
[ "$out" = "File $link is not found!" ] || fail "tressik without a list printed: $out"

echo "=== Installing $(basename "$admin_deb")"
install_deb "$admin_deb"
[ "$(readlink -f "$(command -v tressikadm)")" = /usr/lib/tressik/TressikAdm ] ||
  fail "tressikadm is not on the PATH"
[ -f /usr/share/applications/tressikadm.desktop ] || fail "the menu entry is missing"

echo "=== The window's first save makes a list that only root can read"
# A real X server and real clicks on the window's Save button: the list the window
# creates through the link in /usr/lib/tressik is born 0600.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
QT_QPA_PLATFORM=xcb tressikadm >"$work/admin-x.log" 2>&1 &
admin_pid=$!
window="$(timeout 60 xdotool search --sync --onlyvisible --name "^$caption\$" | head -n 1)" ||
  fail "the window did not appear: $(cat "$work/admin-x.log")"
# Save lies at the bottom right, left of Close: both 75 pixels wide, the row 33 high.
click_save() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
  xdotool mousemove --window "$window" $((WIDTH - 75 - 37)) $((HEIGHT - 16)) click 1
}
click_save
wait_for test -f "$list" || fail "Save in the window created no $list: $(cat "$work/admin-x.log")"
expect_mode "$list" "600 root root"
[ "$(od -An -tx1 "$list" | tr -d ' \n')" = efbbbf ] ||
  fail "the window's first save of an empty list wrote: $(od -c "$list")"
run tressik
expect_code 0 "tressik with the window's empty list"
# A mode the administrator gives the list is kept by every later save.
chmod 0640 "$list"
before="$(stat -c %i "$list")"
list_replaced() {
  [ "$(stat -c %i "$list" 2>/dev/null)" != "$before" ]
}
click_save
wait_for list_replaced ||
  fail "the window's second Save did not replace $list"
expect_mode "$list" "640 root root"
stop_admin
stop_xvfb
unset DISPLAY
rm -f "$list"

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

echo "=== tressik under the service's confinement"
# The unit's capability bounding set and no new privileges, applied by setpriv: the
# check must still read files of another owner that only their owner may read, and the
# refresh must still set their times (which takes CAP_FOWNER).
unit=/usr/lib/systemd/system/tressik-check.service
bounding="-all"
read -r -a caps <<<"$(sed -n 's/^CapabilityBoundingSet=//p' "$unit")"
for cap in "${caps[@]}"; do
  bounding+=",+$(tr '[:upper:]' '[:lower:]' <<<"${cap#CAP_}")"
done
grep -q '^NoNewPrivileges=yes$' "$unit" || fail "the unit lacks NoNewPrivileges=yes"
chown nobody:nogroup "$work"/files/*.txt
chmod 0600 "$work"/files/*.txt
touch -m -d '2001-01-01 00:00:00' "$work"/files/*.txt
run setpriv --no-new-privs --bounding-set="$bounding" tressik
expect_code 0 "tressik with the capabilities $bounding"
if [ "$(date -r "$work/files/a.txt" +%Y)" = 2001 ] && [ "$(date -r "$work/files/b.txt" +%Y)" = 2001 ]; then
  fail "the refresh set no last-write time under the capabilities $bounding"
fi
echo "    capabilities $bounding: files of another owner read, times refreshed"

echo "=== tressik after a change"
printf 'changed\n' >>"$work/files/b.txt"
run tressik
expect_code 1 "tressik after a change"
grep -q -- "b.txt --> Has sum mismatch$" <<<"$out" || fail "no mismatch line for b.txt"
run tressik -off
expect_code 1 "tressik -off after a change"
[ -z "$out" ] || fail "tressik -off printed: $out"

echo "=== tressikadm"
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
stop_admin
[ -n "$opened" ] || {
  cat "$work/admin.log" >&2
  fail "tressikadm did not open $link within 60 seconds"
}
echo "    started on the offscreen platform and opened $link"

echo "=== Installing again closes a folder an earlier installation left open"
# Earlier packages made the folder 0755: reinstalling closes it. Any other mode is the
# administrator's and stays.
chmod 0755 /etc/tressik
apt_get install --reinstall "$deb" >/dev/null
expect_mode /etc/tressik "700 root root"
chmod 0750 /etc/tressik
apt_get install --reinstall "$deb" >/dev/null
expect_mode /etc/tressik "750 root root"
chmod 0700 /etc/tressik

echo "=== Removing the window keeps the checker"
apt_get remove tressik-admin
[ ! -e /usr/lib/tressik/TressikAdm ] || fail "removing tressik-admin left the window"
run tressik -off
expect_code 1 "tressik after removing the window"

echo "=== Removing keeps the list"
apt_get remove tressik
if [ -e /usr/lib/tressik ] || [ -L /usr/bin/tressik ]; then
  fail "remove left the programs"
fi
[ -f "$list" ] || fail "remove took $list"

echo "=== Purging keeps what the administrator put beside the list"
# A backup of the list, a unit drop-in kept here, names that only look like a save's
# temporary file, and a drop-in of the service: none of them the package's. A temporary
# file of a save cut short is the package's program's, and goes with the list.
for file in "${own_files[@]}"; do
  printf 'the administrator'"'"'s own\n' >"$file"
done
leftover="$list.tmp4242-0"
printf 'half a list' >"$leftover"
mkdir -p "$dropin_dir"
printf '[Unit]\nOnFailure=mail-root@%%n.service\n' >"$dropin"
mkdir -p "$(dirname "$enablement")"
ln -sf /usr/lib/systemd/system/tressik-check.timer "$enablement"
rm -f "$marker"
purge_packages tressik-admin tressik
[ ! -e "$list" ] || fail "purge left $list"
[ ! -e "$leftover" ] || fail "purge left the save's temporary file $leftover"
for file in "${own_files[@]}" "$dropin"; do
  [ -f "$file" ] || fail "purge removed $file, which the package did not make"
done
expect_mode /etc/tressik "700 root root"
[ ! -L "$enablement" ] || fail "purge left the timer's enablement"
echo "    list and temporary file gone; the administrator's files and the folder kept"
rm -f "${own_files[@]}" "$dropin"
rmdir "$dropin_dir" /etc/tressik

echo "=== Purging removes the folder when nothing else is in it"
install_deb "$deb"
touch "$marker"
expect_mode /etc/tressik "700 root root"
printf '%s=%s\r\n' "$work/files/a.txt" 00000000000000000000000000000000 >"$list"
printf 'half a list' >"$leftover"
rm -f "$marker"
purge_packages tressik
[ ! -e /etc/tressik ] || fail "purge left /etc/tressik: $(ls -A /etc/tressik)"
if installed tressik || installed tressik-admin; then
  fail "tressik is still known to dpkg after purge"
fi

echo "=== The window's package takes the window over from an earlier tressik"
# Earlier packages named tressik, of the same version, held the window as well; whichever
# of the new packages is unpacked first, none may fail on a file the other still owns.
earlier="$work/earlier"
mkdir -p "$earlier/DEBIAN" "$earlier/usr/lib/tressik"
printf '#!/bin/sh\n' >"$earlier/usr/lib/tressik/TressikAdm"
chmod 0755 "$earlier/usr/lib/tressik/TressikAdm"
{
  echo "Package: tressik"
  echo "Version: $version"
  echo "Architecture: $(dpkg-deb --field "$deb" Architecture)"
  echo "Maintainer: $(dpkg-deb --field "$deb" Maintainer)"
  echo "Description: an earlier tressik that held the window"
} >"$earlier/DEBIAN/control"
dpkg-deb --root-owner-group --build "$earlier" "$work/earlier.deb" >/dev/null
install_deb "$work/earlier.deb" >/dev/null
install_deb "$admin_deb" >/dev/null ||
  fail "tressik-admin could not take the window over from an earlier tressik"
owner="$(dpkg-query -S /usr/lib/tressik/TressikAdm)"
[ "$owner" = "tressik-admin: /usr/lib/tressik/TressikAdm" ] || fail "the window belongs to: $owner"
apt_get install --reinstall "$deb" >/dev/null
[ -x /usr/lib/tressik/Tressik ] || fail "the checker's package did not replace the earlier one"
[ -x /usr/lib/tressik/TressikAdm ] || fail "the checker's package took the window away"
purge_packages tressik-admin tressik
[ ! -e /etc/tressik ] || fail "purge left /etc/tressik: $(ls -A /etc/tressik)"
echo "    tressik-admin took the window over; the new tressik left it in place"

echo "=== Package checks passed: installed, used from the PATH, removed, purged"
