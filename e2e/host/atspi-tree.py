#!/usr/bin/env python3
"""Prints the accessibility tree of the running Orvella Drive, one object a line, as a screen
reader sees it over AT-SPI: "<depth> [<role>] <name> | <text>". Waits for the application to
appear on the bus; exits 1 when it does not."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = "it.orvella.drive"


def find_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == APP:
            return child
    return None


def text_of(node):
    text = node.get_text_iface()
    if text is None:
        return ""
    return text.get_text(0, text.get_character_count()).replace("\ufffc", "").strip()


def walk(node, depth, lines):
    name = (node.get_name() or "").replace("\n", " ")
    text = text_of(node).replace("\n", " ")
    lines.append(f"{depth} [{node.get_role_name()}] {name} | {text}")
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, lines)


def main():
    deadline = time.monotonic() + 20
    app = find_app()
    while app is None and time.monotonic() < deadline:
        time.sleep(0.2)
        app = find_app()
    if app is None:
        print(f"{APP} is not on the accessibility bus", file=sys.stderr)
        return 1
    lines = []
    walk(app, 0, lines)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
