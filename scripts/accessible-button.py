#!/usr/bin/python3
# Prints the screen point at the middle of a window's push button, found by its
# accessible name through the desktop's accessibility bus (AT-SPI), as "X Y": a click
# there is a person's click on that button, wherever the layout puts it. Waits up to 60
# seconds for the program to show the button. The program must run with its toolkit's
# accessibility on (Qt: QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) on the same session bus.
# Needs Debian's gir1.2-atspi-2.0 and python3-gi.
#
#   scripts/accessible-button.py PROCESS_ID BUTTON_NAME
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402  (the version is chosen first)


def find_button(node, name):
    """The first push button named name at or below node, or None."""
    try:
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == name:
            return node
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        # The program is still building its tree, or it ended: the caller asks again.
        return None
    for child in children:
        found = find_button(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def button_of(process_id, name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_process_id() == process_id:
            return find_button(application, name)
    return None


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: accessible-button.py PROCESS_ID BUTTON_NAME")
    process_id, name = int(sys.argv[1]), sys.argv[2]
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        button = button_of(process_id, name)
        if button is not None:
            extents = button.get_extents(Atspi.CoordType.SCREEN)
            if extents.width > 0 and extents.height > 0:
                print(extents.x + extents.width // 2, extents.y + extents.height // 2)
                return
        time.sleep(0.1)
    sys.exit(f"accessible-button.py: process {process_id} showed no button named {name!r}")


if __name__ == "__main__":
    main()
