#!/usr/bin/python3
# Runs a command under the system call filter of a systemd unit, for a machine where no
# systemd runs the unit itself: the unit's SystemCallFilter= lines (an allow list and the
# groups taken from it), ProtectClock='s removal of @clock and
# RestrictAddressFamilies=none's refusal of every socket, as systemd applies them; a call
# outside the filter fails with the unit's SystemCallErrorNumber= (EPERM unless it names
# another). systemd-analyze expands the groups, so they are those of the systemd on this
# machine. Needs Debian's python3-seccomp.
#
#   scripts/run-under-unit-filter.py UNIT_FILE COMMAND [ARGUMENT...]
import errno
import os
import subprocess
import sys

import seccomp


def unit_settings(path):
    """The unit's [Service] settings as (key, value) pairs, in order."""
    settings = []
    with open(path, encoding="utf-8") as unit:
        for line in unit:
            line = line.strip()
            if line and not line.startswith(("#", ";", "[")) and "=" in line:
                key, value = line.split("=", 1)
                settings.append((key.strip(), value.strip()))
    return settings


def expand(name, seen=None):
    """The system calls a name stands for: a call itself, or every call of a @group."""
    if not name.startswith("@"):
        return {name}
    seen = set() if seen is None else seen
    if name in seen:
        return set()
    seen.add(name)
    listing = subprocess.run(["systemd-analyze", "syscall-filter", name], check=True,
                             capture_output=True, text=True).stdout.splitlines()
    calls = set()
    for line in listing[1:]:
        entry = line.strip()
        if entry and not entry.startswith("#"):
            calls |= expand(entry, seen)
    return calls


def allowed_calls(settings):
    allowed = None
    for key, value in settings:
        if key != "SystemCallFilter" or not value:
            continue
        deny = value.startswith("~")
        calls = set()
        for name in value.lstrip("~").split():
            calls |= expand(name)
        if deny:
            if allowed is None:
                sys.exit("run-under-unit-filter.py: a deny list without an allow list")
            allowed -= calls
        else:
            allowed = calls if allowed is None else allowed | calls
    if allowed is None:
        sys.exit("run-under-unit-filter.py: the unit has no SystemCallFilter=")
    values = dict(settings)
    if values.get("ProtectClock") == "yes":
        allowed -= expand("@clock")
    if values.get("RestrictAddressFamilies") == "none":
        allowed -= {"socket", "socketpair"}
    return allowed, values


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: run-under-unit-filter.py UNIT_FILE COMMAND [ARGUMENT...]")
    allowed, values = allowed_calls(unit_settings(sys.argv[1]))
    number = getattr(errno, values.get("SystemCallErrorNumber", "EPERM"))
    rules = seccomp.SyscallFilter(defaction=seccomp.ERRNO(number))
    for call in sorted(allowed):
        try:
            rules.add_rule(seccomp.ALLOW, call)
        except (RuntimeError, ValueError):
            pass  # a call this machine's kernel headers or libseccomp do not know
    rules.load()
    os.execvp(sys.argv[2], sys.argv[2:])


if __name__ == "__main__":
    main()
