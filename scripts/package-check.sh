#!/usr/bin/env bash
# Installs the Debian packages on this machine as an administrator would, uses them, and
# removes them again; fails on the first thing that differs from what the packages
# promise:
#   - the split: tressik (the checker and its timer) depends on no graphical library and
#     installs alone; tressik-admin (the window) depends on it and on Qt;
#   - the layout: programs in /usr/lib/tressik, commands on the PATH, the link to the
#     list under /etc/tressik, the folder root's alone (0700), the timer not enabled, the
#     units verify cleanly;
#   - the nightly unit: systemd's offline exposure score at most 2.0, a start timeout,
#     a memory ceiling and no journal rate limit;
#   - tressik from the PATH against /etc/tressik/TressikAdm.ini: exit code 3 without a
#     list, 0 for an unchanged set of files (with last-write times refreshed, also under
#     the service's capabilities and system call filter), 1 after a change;
#   - the unit's commands, run as systemd runs them, leave each run's exit code, end and
#     duration for Debian's Prometheus node exporter, whose /metrics shows them;
#   - tressikadm opens the list through the link (offscreen platform); on a private X
#     server a click on its Save button (found by its accessible name) creates a new list
#     readable by root alone (0600), and a later save keeps the mode an administrator gave
#     the list;
#   - reinstalling keeps the mode an administrator gave the list's folder; removing the
#     window keeps the checker; removing the checker keeps /etc/tressik and the list;
#     purging removes the list and a save's leftovers but keeps whatever else an
#     administrator put in the folder (and the folder with it), and removes the folder
#     only when nothing else is in it.
# Needs root (CI runs as root). Builds the packages first unless both are given.
#
#   scripts/package-check.sh [TRESSIK.deb TRESSIK-ADMIN.deb]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"

readonly list=/etc/tressik/TressikAdm.ini
readonly link=/usr/lib/tressik/TressikAdm.ini
readonly marker=/etc/tressik/.package-check
readonly caption="Orvalde Backup files check administration"
# Files this check puts where an administrator would keep their own; purge must keep them.
readonly own_files=(/etc/tressik/TressikAdm.ini.2026-12-01 /etc/tressik/OnFailure.conf
  /etc/tressik/TressikAdm.ini.tmp-keep /etc/tressik/TressikAdm.ini.tmp12-3.bak)
readonly dropin_dir=/etc/systemd/system/tressik-check.service.d
readonly dropin="$dropin_dir/package-check.conf"
readonly enablement=/etc/systemd/system/timers.target.wants/tressik-check.timer
readonly unit=/usr/lib/systemd/system/tressik-check.service
readonly metrics=/var/lib/prometheus/node-exporter/tressik-check.prom
readonly gui_libraries='qt|libx11|libxcb|libxkb|libgl|libegl|libopengl|libwayland|libfontconfig|libfreetype|libdbus|libglib|polkit|pkexec'

# What the run has started or made, for cleanup: set by the functions that start them.
work=""
admin_pid=""
xvfb=""
bus_pid=""
exporter_pid=""
exporter_url=""

## Running and expecting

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

# Waits up to 60 seconds for a command to succeed.
wait_for() {
  local _
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

## Packages

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qE 'ok (installed|config-files)'
}

# apt as an administrator runs it, waiting a while for another installation on the
# machine to finish instead of failing at once.
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=600 "$@"
}

install_deb() {
  apt_get install --no-install-recommends "$@"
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

# The paths a package holds, one a line, as /usr/...
package_paths() {
  dpkg-deb --contents "$1" | awk '{ print substr($6, 2) }'
}

## The window on a private X server, reached through its accessibility

# A session bus of this run's own: the window's accessibility (AT-SPI) is found through it.
start_session_bus() {
  dbus-daemon --session --fork --nosyslog --print-address=3 --print-pid=4 \
    3>"$work/bus-address" 4>"$work/bus-pid" 2>"$work/bus.log" ||
    fail "the session bus did not start: $(cat "$work/bus.log")"
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus-address")"
  export DBUS_SESSION_BUS_ADDRESS
  bus_pid="$(head -n 1 "$work/bus-pid")"
}

# Clicks the window's button of that name where its accessibility places it on screen.
click_button() {
  local at
  at="$(/usr/bin/python3 "$root/scripts/accessible-button.py" "$admin_pid" "$1")" ||
    fail "the window showed no button $1: $(cat "$work/admin-x.log")"
  # shellcheck disable=SC2086  # "X Y", two arguments
  xdotool mousemove --sync $at click 1
}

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

stop_desktop() {
  if [ -n "$bus_pid" ]; then
    kill "$bus_pid" 2>/dev/null || true
    bus_pid=""
  fi
  unset DBUS_SESSION_BUS_ADDRESS
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
  fi
  unset DISPLAY
}

## The nightly unit, run as systemd would run it

# The value of a [Service] setting of the installed unit (the last one given).
unit_setting() {
  sed -n "s/^$1=//p" "$unit" | tail -n 1
}

# Runs a command confined as the unit confines its commands, as far as that holds
# without systemd: the capability bounding set and no new privileges (setpriv), the
# system call filter (libseccomp), the file mode mask and the root folder. The device
# policy, the mount and network namespaces and the other fences only systemd sets up.
confined() {
  local cap bounding="-all"
  local -a caps
  read -r -a caps <<<"$(unit_setting CapabilityBoundingSet)"
  for cap in "${caps[@]}"; do
    bounding+=",+$(tr '[:upper:]' '[:lower:]' <<<"${cap#CAP_}")"
  done
  [ "$(unit_setting NoNewPrivileges)" = yes ] || fail "the unit lacks NoNewPrivileges=yes"
  (
    cd /
    umask "$(unit_setting UMask)"
    exec setpriv --no-new-privs --bounding-set="$bounding" \
      /usr/bin/python3 "$root/scripts/run-under-unit-filter.py" "$unit" "$@"
  )
}

# Runs one of the unit's command settings confined; a failure fails the check unless
# the command starts with "-", which lets it fail without failing the unit.
run_unit_command() {
  local -a command
  read -r -a command <<<"$(unit_setting "$1")"
  [ "${#command[@]}" -gt 0 ] || return 0
  if [ "${command[0]#-}" != "${command[0]}" ]; then
    command[0]="${command[0]#-}"
    confined "${command[@]}" || echo "    ($1 failed; the unit lets it)"
  else
    confined "${command[@]}" || fail "$1 failed"
  fi
}

# Runs the unit's commands in systemd's order, each confined: ExecStartPre=, ExecStart=
# (its output and exit code in $out and $code, as run gives them), then ExecStopPost=
# with the exit status systemd hands it. The runtime folder is a fresh one in $work.
run_unit() {
  local -a start
  read -r -a start <<<"$(unit_setting ExecStart)"
  rm -rf "$work/run"
  mkdir -m 0700 "$work/run"
  export RUNTIME_DIRECTORY="$work/run"
  run_unit_command ExecStartPre
  run confined "${start[@]}"
  local result=success
  [ "$code" -eq 0 ] || result=exit-code
  EXIT_CODE=exited EXIT_STATUS="$code" SERVICE_RESULT="$result" run_unit_command ExecStopPost
  unset RUNTIME_DIRECTORY
}

# Starts Debian's node exporter as its own user, with only the textfile collector, on a
# free port of the loopback address; sets exporter_url.
start_exporter() {
  local port
  port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  setpriv --reuid=prometheus --regid=prometheus --init-groups prometheus-node-exporter \
    --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$(dirname "$metrics")" \
    --web.listen-address="127.0.0.1:$port" >"$work/exporter.log" 2>&1 &
  exporter_pid=$!
  exporter_url="http://127.0.0.1:$port/metrics"
  wait_for curl -fsS --max-time 5 -o /dev/null "$exporter_url" ||
    fail "the node exporter did not answer: $(cat "$work/exporter.log")"
}

# The value of a metric in the node exporter's answer.
exported() {
  curl -fsS --max-time 5 "$exporter_url" | sed -n "s/^$1 //p"
}

stop_exporter() {
  [ -n "$exporter_pid" ] || return 0
  kill "$exporter_pid" 2>/dev/null || true
  wait "$exporter_pid" 2>/dev/null || true
  exporter_pid=""
}

## Scenarios, in the order main runs them

check_unit_fence() {
  echo "=== The nightly unit's fence"
  local report score
  report="$(systemd-analyze security --offline=yes "$unit")"
  score="$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$report")"
  awk -v score="$score" 'BEGIN { exit !(score != "" && score + 0 <= 2.0) }' || {
    printf '%s\n' "$report" >&2
    fail "the unit's exposure score is ${score:-unknown}, above 2.0"
  }
  echo "    exposure score $score (systemd-analyze security --offline=yes)"
  # A run that never ends would never fail; a list past the journal's rate limit would
  # lose lines.
  [ -n "$(unit_setting TimeoutStartSec)" ] || fail "the unit has no start timeout"
  [ -n "$(unit_setting MemoryMax)" ] || fail "the unit has no memory ceiling"
  [ "$(unit_setting LogRateLimitIntervalSec)" = 0 ] || fail "the journal may drop the unit's lines"
  echo "    start timeout $(unit_setting TimeoutStartSec), memory ceiling" \
    "$(unit_setting MemoryMax), no journal rate limit"
}

# After a run of the unit that ended with EXPECTED: the exporter shows its exit code, an
# end within the last minute and a duration.
check_node_exporter_metrics() {
  local expected="$1" exit_code end duration now
  echo "=== The node exporter shows the run's result"
  [ -n "$exporter_pid" ] || start_exporter
  [ "$(stat -c %a "$metrics")" = 644 ] || fail "$metrics has mode $(stat -c %a "$metrics")"
  exit_code="$(exported tressik_check_exit_code)"
  end="$(exported tressik_check_end_time_seconds)"
  duration="$(exported tressik_check_duration_seconds)"
  now="$(date +%s)"
  echo "    tressik_check_exit_code $exit_code, tressik_check_end_time_seconds $end," \
    "tressik_check_duration_seconds $duration"
  [ "$(exported 'node_textfile_scrape_error')" = 0 ] ||
    fail "the node exporter could not read $metrics: $(cat "$metrics")"
  [ "$exit_code" = "$expected" ] || fail "exported exit code $exit_code, expected $expected"
  awk -v end="$end" -v now="$now" -v duration="$duration" \
    'BEGIN { exit !(end > now - 60 && end <= now + 1 && duration >= 0 && duration < 60) }' ||
    fail "exported end $end (now $now) or duration $duration is not this run's"
}

# The result goes nowhere when the folder is missing, replaces a link planted under its
# name instead of writing through it, and is not written through a folder that is a link.
check_metrics_never_follow() {
  echo "=== The nightly result never follows a link"
  local folder target="$work/link-target"
  folder="$(dirname "$metrics")"
  printf 'not the result\n' >"$target"
  ln -sf "$target" "$metrics"
  run_unit
  if [ ! -f "$metrics" ] || [ -L "$metrics" ]; then
    fail "the result did not replace the link $metrics"
  fi
  [ "$(cat "$target")" = "not the result" ] || fail "the result was written through a link"
  mv "$folder" "$folder.away"
  ln -s "$work" "$folder"
  run_unit
  rm "$folder"
  mv "$folder.away" "$folder"
  [ ! -e "$work/$(basename "$metrics")" ] || fail "the result was written through a linked folder"
  mv "$folder" "$folder.away"
  run_unit
  [ ! -e "$folder" ] || fail "the result made $folder"
  mv "$folder.away" "$folder"
  if compgen -G "$folder/.tressik-check.*" >/dev/null; then
    fail "temporary files left in $folder: $(ls -A "$folder")"
  fi
  echo "    a planted link replaced, not followed; nothing written through a linked folder" \
    "or without the folder"
}


check_package_split() {
  echo "=== The packages: the checker's needs no graphical library, the window's needs it"
  local checker_depends admin_depends checker_relations version checker_files admin_files path
  checker_depends="$(dpkg-deb --field "$deb" Depends)"
  admin_depends="$(dpkg-deb --field "$admin_deb" Depends)"
  echo "    tressik depends on: $checker_depends"
  echo "    tressik-admin depends on: $admin_depends"
  [ "$(dpkg-deb --field "$deb" Package)" = tressik ] || fail "$(basename "$deb") is not tressik"
  [ "$(dpkg-deb --field "$admin_deb" Package)" = tressik-admin ] ||
    fail "$(basename "$admin_deb") is not tressik-admin"
  checker_relations="$(dpkg-deb --field "$deb" Pre-Depends Depends Recommends)"
  if grep -Eiq "$gui_libraries" <<<"$checker_relations"; then
    fail "tressik needs a graphical library or polkit: $checker_relations"
  fi
  grep -q 'libqt6widgets6' <<<"$admin_depends" || fail "tressik-admin does not depend on Qt Widgets"
  version="$(dpkg-deb --field "$deb" Version)"
  grep -Eq "(^|, )tressik \(= $version\)(,|$)" <<<"$admin_depends" ||
    fail "tressik-admin does not depend on tressik (= $version)"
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
}

check_checker_installs_alone() {
  echo "=== Installing $(basename "$deb") alone"
  install_deb "$deb"
  touch "$marker"
  installed tressik-admin && fail "installing tressik brought tressik-admin"
  [ ! -e /usr/lib/tressik/TressikAdm ] || fail "tressik alone installed the window"
  if ldd /usr/lib/tressik/Tressik | grep -Ei "$gui_libraries"; then
    fail "the checker links a graphical library"
  fi
  echo "    installed without the window; the checker links no graphical library"
}

check_layout() {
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
}

check_without_list() {
  echo "=== tressik without a list"
  cd /
  run tressik
  expect_code 3 "tressik without a list"
  [ "$out" = "File $link is not found!" ] || fail "tressik without a list printed: $out"
}

check_window_installs() {
  echo "=== Installing $(basename "$admin_deb")"
  install_deb "$admin_deb"
  [ "$(readlink -f "$(command -v tressikadm)")" = /usr/lib/tressik/TressikAdm ] ||
    fail "tressikadm is not on the PATH"
  [ -f /usr/share/applications/tressikadm.desktop ] || fail "the menu entry is missing"
}

# A real X server and real clicks on the window's Save button: the list the window
# creates through the link in /usr/lib/tressik is born 0600, and a mode the administrator
# gives it is kept by every later save.
check_first_save_is_roots_alone() {
  echo "=== The window's first save makes a list that only root can read"
  local before
  start_private_xvfb "$work" 1024x768x24 || fail "Xvfb did not start"
  start_session_bus
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb tressikadm >"$work/admin-x.log" 2>&1 &
  admin_pid=$!
  timeout 60 xdotool search --sync --onlyvisible --name "^$caption\$" >/dev/null ||
    fail "the window did not appear: $(cat "$work/admin-x.log")"
  click_button Save
  wait_for test -f "$list" || fail "Save in the window created no $list: $(cat "$work/admin-x.log")"
  expect_mode "$list" "600 root root"
  [ "$(od -An -tx1 "$list" | tr -d ' \n')" = efbbbf ] ||
    fail "the window's first save of an empty list wrote: $(od -c "$list")"
  run tressik
  expect_code 0 "tressik with the window's empty list"
  chmod 0640 "$list"
  before="$(stat -c %i "$list")"
  click_button Save
  # shellcheck disable=SC2016  # expanded by the inner shell
  wait_for bash -c '[ "$(stat -c %i "$1" 2>/dev/null)" != "$2" ]' _ "$list" "$before" ||
    fail "the window's second Save did not replace $list"
  expect_mode "$list" "640 root root"
  stop_admin
  stop_desktop
  rm -f "$list"
}

# Writes a list of three files, of old times, that the check finds unchanged.
make_list_of_three() {
  local file
  mkdir "$work/files"
  printf 'first\n' >"$work/files/a.txt"
  printf 'second\n' >"$work/files/b.txt"
  printf 'third\n' >"$work/files/c.txt"
  for file in "$work"/files/*.txt; do
    printf '%s=%s\r\n' "$file" "$(md5sum <"$file" | cut -c1-32 | tr a-f A-F)"
  done >"$list"
}

check_unchanged_list() {
  echo "=== tressik with a list of three unchanged files"
  local year_a year_b year_c
  make_list_of_three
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
}

# No systemd runs the unit on a build machine: run_unit runs its commands as systemd
# would, confined as far as that holds here. The check must still read files of another
# owner that only their owner may read, and the refresh must still set their times
# (which takes CAP_FOWNER), through the system calls the filter allows.
check_unit_confinement() {
  echo "=== The unit's commands under the service's confinement"
  chown nobody:nogroup "$work"/files/*.txt
  chmod 0600 "$work"/files/*.txt
  touch -m -d '2001-01-01 00:00:00' "$work"/files/*.txt
  run_unit
  expect_code 0 "the unit's check of an unchanged list"
  if [ "$(date -r "$work/files/a.txt" +%Y)" = 2001 ] && [ "$(date -r "$work/files/b.txt" +%Y)" = 2001 ]; then
    fail "the refresh set no last-write time under the unit's confinement"
  fi
  # The filter is in force: a call the unit denies (chown, of @privileged) fails.
  if confined chown root:root "$work/files" 2>/dev/null; then
    fail "chown went through the unit's system call filter"
  fi
  echo "    files of another owner read, times refreshed; chown refused by the filter"
}

check_after_change() {
  echo "=== tressik after a change"
  printf 'changed\n' >>"$work/files/b.txt"
  run tressik
  expect_code 1 "tressik after a change"
  grep -q -- "b.txt --> Has sum mismatch$" <<<"$out" || fail "no mismatch line for b.txt"
  run tressik -off
  expect_code 1 "tressik -off after a change"
  [ -z "$out" ] || fail "tressik -off printed: $out"
  run_unit
  expect_code 1 "the unit's check after a change"
  # The unit's report is the complete one: the entry after the changed file is checked too.
  grep -q -- "c.txt --> Ok$" <<<"$out" || fail "the unit's report stopped at the first problem"
}

# A run its start timeout ended: systemd kills it and hands ExecStopPost= the signal.
check_timeout_exported() {
  EXIT_CODE=killed EXIT_STATUS=TERM SERVICE_RESULT=timeout run_unit_command ExecStopPost
  [ "$(exported tressik_check_exit_code)" = -1 ] ||
    fail "a run killed by its timeout exported exit code $(exported tressik_check_exit_code)"
  echo "    a run killed by its timeout: tressik_check_exit_code -1"
}

# The window reads its list once, when it is first shown; the trace shows the open (by
# openat2 where the kernel opens only a regular file in that call, else by openat).
check_window_opens_list() {
  echo "=== tressikadm"
  local opened="" _
  QT_QPA_PLATFORM=offscreen strace -f -qq -e trace=openat,openat2 -o "$work/admin.trace" \
    tressikadm >"$work/admin.log" 2>&1 &
  admin_pid=$!
  for _ in $(seq 600); do
    if grep -qE "\"$link\", (\{flags=)?O_RDONLY.*= [0-9]" "$work/admin.trace" 2>/dev/null; then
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
}

# The folder's mode is the administrator's once it exists: reinstalling keeps it.
check_reinstall_keeps_folder_mode() {
  echo "=== Installing again keeps the mode of the list's folder"
  chmod 0750 /etc/tressik
  apt_get install --reinstall "$deb" >/dev/null
  expect_mode /etc/tressik "750 root root"
  chmod 0700 /etc/tressik
}

check_remove_window_keeps_checker() {
  echo "=== Removing the window keeps the checker"
  apt_get remove tressik-admin
  [ ! -e /usr/lib/tressik/TressikAdm ] || fail "removing tressik-admin left the window"
  run tressik -off
  expect_code 1 "tressik after removing the window"
}

check_remove_keeps_list() {
  echo "=== Removing keeps the list"
  apt_get remove tressik
  if [ -e /usr/lib/tressik ] || [ -L /usr/bin/tressik ]; then
    fail "remove left the programs"
  fi
  [ -f "$list" ] || fail "remove took $list"
}

# A backup of the list, a unit drop-in kept here, names that only look like a save's
# temporary file, and a drop-in of the service: none of them the package's. A temporary
# file of a save cut short is the package's program's, and goes with the list.
check_purge_keeps_own_files() {
  echo "=== Purging keeps what the administrator put beside the list"
  local file leftover="$list.tmp4242-0"
  for file in "${own_files[@]}"; do
    printf 'the administrator'"'"'s own\n' >"$file"
  done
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
}

check_purge_removes_empty_folder() {
  echo "=== Purging removes the folder when nothing else is in it"
  install_deb "$deb"
  touch "$marker"
  expect_mode /etc/tressik "700 root root"
  printf '%s=%s\r\n' "$work/files/a.txt" 00000000000000000000000000000000 >"$list"
  printf 'half a list' >"$list.tmp4242-0"
  rm -f "$marker"
  purge_packages tressik
  [ ! -e /etc/tressik ] || fail "purge left /etc/tressik: $(ls -A /etc/tressik)"
  if installed tressik || installed tressik-admin; then
    fail "tressik is still known to dpkg after purge"
  fi
}

## The run

cleanup() {
  stop_admin
  stop_desktop
  stop_exporter
  rm -f "$metrics"
  # A folder the link scenario moved aside, back in its place.
  if [ -d "$(dirname "$metrics").away" ]; then
    if [ -L "$(dirname "$metrics")" ]; then rm -f "$(dirname "$metrics")"; fi
    mv "$(dirname "$metrics").away" "$(dirname "$metrics")"
  fi
  rm -f "$marker" "${own_files[@]}" "$dropin"
  [ ! -d "$dropin_dir" ] || rmdir --ignore-fail-on-non-empty "$dropin_dir"
  purge_packages tressik-admin tressik >/dev/null 2>&1 || true
  [ ! -d /etc/tressik ] || rmdir --ignore-fail-on-non-empty /etc/tressik
  [ -z "$work" ] || rm -rf "$work"
}

# Root, the machine to itself (two runs would install and purge the same packages), and
# no Tressik in real use here: an administrator's own list must never be lost to a test
# run, so a list that this check did not make stops it.
claim_machine() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "package-check.sh: installs a package system-wide; run it as root" >&2
    exit 1
  fi
  exec {package_check_lock}>>/run/tressik-package-check.lock
  flock -w 1800 "$package_check_lock" || fail "another run held the machine for 30 minutes"
  if [ ! -e "$marker" ]; then
    if [ -d /etc/tressik ] || installed tressik || installed tressik-admin; then
      echo "package-check.sh: skipped: Tressik is installed here or /etc/tressik exists," \
        "not made by this check; purging the package would remove them"
      exit 0
    fi
  fi
}

# The node exporter's package would start it on every address of the machine: the
# check starts its own, on the loopback address, and tells the installation to start
# nothing (unless the machine has such a rule already). The window's accessibility needs
# a session bus, the AT-SPI registry and its Python bindings.
install_needs() {
  local no_start_rule=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    no_start_rule=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' >"$no_start_rule"
    chmod 0755 "$no_start_rule"
  fi
  install_packages strace xvfb xdotool curl python3-seccomp prometheus-node-exporter \
    dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi
  [ -z "$no_start_rule" ] || rm -f "$no_start_rule"
}

# Sets deb and admin_deb to the packages given, or to those scripts/package.sh builds.
take_packages() {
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
}

main() {
  claim_machine
  install_needs
  work="$(mktemp -d /var/tmp/tressik-package-check.XXXXXX)"
  trap cleanup EXIT
  take_packages "$@"

  check_package_split
  check_checker_installs_alone
  check_layout
  check_unit_fence
  check_without_list
  check_window_installs
  check_first_save_is_roots_alone
  check_unchanged_list
  check_unit_confinement
  check_node_exporter_metrics 0
  check_after_change
  check_node_exporter_metrics 1
  check_timeout_exported
  stop_exporter
  check_metrics_never_follow
  check_window_opens_list
  check_reinstall_keeps_folder_mode
  check_remove_window_keeps_checker
  check_remove_keeps_list
  check_purge_keeps_own_files
  check_purge_removes_empty_folder
  echo "=== Package checks passed: installed, used from the PATH, removed, purged"
}

main "$@"
