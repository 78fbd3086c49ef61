#!/usr/bin/env python3
"""Prints what the running Orvella Drive tells a screen reader over AT-SPI, one event a line, as
it comes: "<event> [<role>] <name> > <what came>", where what came is the added object as
"[<role>] <name> | <text> {<attributes>}" or the inserted text. Prints "listening" once it
listens; ends after the given number of seconds (30 when none) or when stopped."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP = "it.orvella.drive"
KINDS = ("object:children-changed:add", "object:text-changed:insert", "object:announcement")


def text_of(node):
    if "Text" not in node.get_interfaces():
        return ""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)).replace(
        "\ufffc", ""
    ).strip()


def described(node):
    if node is None:
        return "none"
    attributes = node.get_attributes() or {}
    wanted = ("live", "container-live", "atomic")
    shown = ", ".join(f"{key}: {attributes[key]}" for key in wanted if key in attributes)
    name = (node.get_name() or "").replace("\n", " ")
    return f"[{node.get_role_name()}] {name} | {text_of(node)} {{{shown}}}".replace("\n", " ")


def on_event(event):
    try:
        source = event.source
        if source is None or source.get_application().get_name() != APP:
            return
        if not event.type.startswith(KINDS):
            return
        came = event.any_data
        came = described(came) if isinstance(came, Atspi.Accessible) else str(came)
        name = (source.get_name() or "").replace("\n", " ")
        print(f"{event.type} [{source.get_role_name()}] {name} > {came}", flush=True)
    except GLib.Error:
        # The object went away before it could be read: nothing a reader could say of it.
        pass


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30
    listener = Atspi.EventListener.new(on_event)
    for kind in KINDS:
        listener.register(kind)
    print("listening", flush=True)
    GLib.timeout_add(int(seconds * 1000), Atspi.event_quit)
    Atspi.event_main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
