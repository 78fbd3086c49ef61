#!/usr/bin/env python3
"""The Windows program under Wine and Xvfb, one case per run (ctest label "windows").

  host_under_wine.py <case> --wine-run W --prefix P --exe E --probe R --double D
                     --real-loader L --shots S

Cases:
  webview     the host's use of WebView2, against the loader double (tests/win32/
              webview2_double): the environment and its user data folder, the scheme,
              the page and its policy from memory, command requests, the navigation and
              new-window rules, the scripts at document creation, granted operations,
              "sync-now" from the tray's menu, "Esci" ending the program with status 0 and
              the controller closed at exit.
  window-tray the window "main" with its title and size, the icon in Wine's system tray,
              its menu opened by a real right click, "Apri Orvella Drive" and a left click
              bringing the window to the front, closing the window ending the program with
              status 0.
  no-runtime  the real WebView2Loader.dll of the SDK, with no runtime installed: the
              message box, the one-line report on the error stream and in report.log, a
              non-zero status.

Each case starts its own Xvfb and its own Wine server for the prefix, and waits for signs
(a line in a log, a window found), never for a fixed time.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

DEADLINE = 90  # seconds for any one sign; Wine under Xvfb is slow to start and to end
IDENTIFIER = "it.orvella.drive"
TITLE = "Orvella Drive"
WIDTH, HEIGHT = 900, 620  # the window "main" in logical units


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, deadline=DEADLINE):
    """Calls probe until it yields something true, and yields that."""
    end = time.monotonic() + deadline
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"no sign after {deadline} s: {what}")
        time.sleep(0.2)


class Desktop:
    """Xvfb, a Wine server of the prefix that uses it, and the programs run under them."""

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.xvfb = None
        self.env = dict(os.environ)

    def __enter__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        check(number, "Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        self.env["WINEPREFIX"] = str(self.args.prefix)
        # A Wine server left from another case would hold its desktop and tray on another
        # display.
        self.kill_server()
        return self

    def __exit__(self, *exc):
        self.kill_server()
        if self.xvfb:
            self.xvfb.kill()
            self.xvfb.wait()

    def kill_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def start(self, program, *arguments, env=None, **popen):
        return subprocess.Popen([str(self.args.wine_run), str(self.args.prefix), str(program),
                                 *arguments], env={**self.env, **(env or {})}, **popen)

    def run(self, program, *arguments):
        # The answer goes through a file: Wine's own processes, which a program may start,
        # would hold a pipe open long after the program has ended.
        with tempfile.TemporaryFile(mode="w+") as answer:
            subprocess.run([str(self.args.wine_run), str(self.args.prefix), str(program),
                            *arguments], env=self.env, stdout=answer, stderr=subprocess.DEVNULL,
                           timeout=DEADLINE)
            answer.seek(0)
            return answer.read().strip()

    def probe(self, *question):
        return self.run(self.args.probe, *question)

    def x(self, *command):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True,
                              timeout=DEADLINE).stdout

    def shot(self, name):
        path = Path(self.args.shots) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        self.x("import", "-window", "root", str(path))
        return path

    def click(self, x, y, button):
        self.x("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def local_data(self):
        users = Path(self.args.prefix) / "drive_c" / "users"
        return users / os.environ.get("USER", "root") / "AppData" / "Local" / IDENTIFIER


def program_folder(args, work, loader):
    """The program with a loader DLL beside it, as the installer lays them out."""
    folder = work / "program"
    folder.mkdir()
    shutil.copy(args.exe, folder / "orvella-drive.exe")
    shutil.copy(loader, folder / "WebView2Loader.dll")
    return folder / "orvella-drive.exe"


def window_facts(desktop):
    answer = desktop.probe("window", TITLE)
    if answer == "none":
        return None
    return dict(part.split("=", 1) for part in answer.split())


# The notification area: Wine's own tray window on a desktop without one, its first icon at
# the left.


def tray_icon_point(desktop):
    def geometry():
        text = desktop.x("xwininfo", "-name", "Wine System Tray")
        if "IsViewable" not in text:
            return None
        facts = {}
        for line in text.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    facts[key] = int(line.split(":")[1])
        return facts

    tray = wait_for("Wine's system tray is shown", geometry)
    size = int(desktop.probe("small-icon"))
    # Wine lays the icons out from the left, each in a square of the tray's height.
    height = tray["Height"]
    x = tray["Absolute upper-left X"] + max(height, size) // 2
    y = tray["Absolute upper-left Y"] + height // 2
    return x, y, tray


def icon_drawn(desktop, work, tray, slot=0):
    """Whether a slot of the tray (0 the first) holds something else than its background."""
    crop = work / "slot.txt"
    height = tray["Height"]
    left = tray["Absolute upper-left X"] + slot * height
    desktop.x("import", "-window", "root", "-crop",
              f"{height}x{height}+{left}+{tray['Absolute upper-left Y']}",
              "-format", "%[fx:standard_deviation]", f"info:{crop}")
    text = crop.read_text().strip() if crop.exists() else ""
    return text and float(text) > 0.05


def open_tray_menu(desktop, point):
    """A real right click on the icon; yields the open menu's rectangle."""
    desktop.click(point[0], point[1], 3)
    answer = wait_for("the tray's menu opens",
                      lambda: (lambda a: a if a != "none" else None)(desktop.probe("rect", "#32768")))
    x, y, w, h = (int(v) for v in answer.split())
    return x, y, w, h


def choose(desktop, menu, position, count=3):
    """Clicks the entry at `position` (0 first) of a menu of `count` entries."""
    x, y, w, h = menu
    desktop.click(x + w // 2, y + (2 * position + 1) * h // (2 * count), 1)


def wait_exit(process, what):
    try:
        return process.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure(f"the program did not end: {what}")


# Cases.


def command_address(request):
    return "orvella://localhost/__orvella/command?" + urllib.parse.quote(request, safe="")


def command(area, operation, args):
    """A command request's address; "$LAST" (a string here) becomes the answer before."""
    text = json.dumps({"area": area, "operation": operation, "args": args})
    return command_address(text.replace('"$LAST"', "$LAST"))


MENU_ITEM = {"kind": "item", "id": "file", "text": "File"}


# Operations of the page's grants answered over the primitives of the Windows backend, with what
# each answers there for the window main at 96 DPI (Xvfb's).
OPERATIONS = [
    ("window", "title", {}, "Orvella Drive"),
    ("window", "inner-size", {}, {"width": WIDTH, "height": HEIGHT}),
    ("window", "scale-factor", {}, 1),
    ("window", "is-visible", {}, True),
    ("window", "is-resizable", {}, True),
    ("window", "is-maximised", {}, False),
    ("window", "is-minimised", {}, False),
    ("webview", "size", {}, {"width": WIDTH, "height": HEIGHT}),
    ("app", "name", {}, "Orvella Drive"),
    # A page's own icon: a second icon in the notification area.
    ("tray", "new", {"tooltip": "Pagina"}, int),
    # The title bar's double click, as the drag-region script asks for it.
    ("window", "toggle-maximise", {}, None),
    ("window", "is-maximised", {}, True),
    ("window", "toggle-maximise", {}, None),
    ("window", "is-maximised", {}, False),
    ("window", "inner-size", {}, {"width": WIDTH, "height": HEIGHT}),
]


def webview(args, work):
    log = work / "double.log"
    opened = work / "opened.log"
    play = work / "play.txt"
    listen = command_address('{"area":"event","operation":"listen","args":{"event":"sync-now"}}')
    play.write_text("\n".join([
        "get orvella://localhost/index.html",
        f"post orvella://localhost 1 {listen}",
        f"post https://elsewhere.example 1 {listen}",
        f"post - 0 {listen}",
        "navigate https://elsewhere.example/",
        "navigate orvella://localhost/index.html#again",
        "new-window https://example.com/docs?x=1",
        "new-window file:///C:/windows/win.ini",
        "frame-navigate https://elsewhere.example/frame",
        "frame-navigate orvella://localhost/frame.html",
        # Notifications (4) for the page's origin only; the camera (2) for no one.
        "permission 4 orvella://localhost/index.html",
        "permission 4 https://elsewhere.example/frame.html",
        "permission 2 orvella://localhost/index.html",
    ] + [f"post orvella://localhost 1 {command(a, o, g)}" for a, o, g, _ in OPERATIONS] + [
        # A menu bar of the page's: an item, a menu holding it, the menu set on the window.
        f"post orvella://localhost 1 {command('event', 'listen', {'event': 'menu-item-chosen'})}",
        f"post orvella://localhost 1 {command('menu', 'new', MENU_ITEM)}",
        f"post orvella://localhost 1 {command('menu', 'new', {'items': ['$LAST']})}",
        f"post orvella://localhost 1 {command('menu', 'set-as-window-menu', {'menu': '$LAST'})}",
    ]) + "\n")
    # The system's default handler for web addresses records them instead of opening them.
    recorder = work / "browser.sh"
    recorder.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{opened}'\n")
    recorder.chmod(0o755)
    exe = program_folder(args, work, Path(args.double))
    with Desktop(args, work) as desktop:
        desktop.run("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/d",
                    str(recorder), "/f")
        shutil.rmtree(desktop.local_data(), ignore_errors=True)
        # Arguments for the engine from the environment (a remote debugging port) never reach
        # the loader.
        host = desktop.start(exe, env={"ORVELLA_DOUBLE_LOG": "Z:" + str(log),
                                       "ORVELLA_DOUBLE_PLAY": "Z:" + str(play),
                                       "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS":
                                           "--remote-debugging-port=9222"})
        lines = lambda: log.read_text().splitlines() if log.exists() else []
        wait_for("the double played the page", lambda: "played" in lines())
        point = tray_icon_point(desktop)
        wait_for("the page's icon is drawn beside the program's",
                 lambda: icon_drawn(desktop, work, point[2], slot=1))
        print("icons:", desktop.shot("page-tray-icon.png"))
        # The page's menu bar: a real click on its entry reaches the page.
        facts = window_facts(desktop)
        check(facts["menu"] == "1", f"no menu bar on the window: {facts}")
        check(int(facts["client"].split("x")[1]) < HEIGHT, f"the bar took no room: {facts}")
        x, y = (int(v) for v in facts["origin"].split(","))
        print("menu bar:", desktop.shot("menu-bar.png"))
        desktop.click(x + 20, y - 8, 1)
        wait_for("the menu bar's choice reached the page",
                 lambda: any(l.startswith("execute") and "orvella:menu-item-chosen" in l
                             and '\\"file\\"' in l for l in lines()))
        menu = open_tray_menu(desktop, point)
        choose(desktop, menu, 1)  # Sincronizza ora
        wait_for("sync-now reached the page",
                 lambda: any(l.startswith("execute") and "orvella:sync-now" in l for l in lines()))
        menu = open_tray_menu(desktop, point)
        choose(desktop, menu, 2)  # Esci
        status = wait_exit(host, "after Esci")
        check(status == 0, f"Esci ended the program with status {status}")
        wait_for("the opened address was recorded", lambda: opened.exists())

    got = lines()
    print("\n".join(got))

    def one(prefix):
        found = [l for l in got if l.startswith(prefix)]
        check(found, f"no line starting {prefix!r}")
        return found[0]

    def index(prefix):
        return got.index(one(prefix))

    folder = one("environment folder=").split("=", 1)[1]
    check(folder.lower().endswith("\\appdata\\local\\" + IDENTIFIER),
          f"user data folder {folder}")
    check("environment arguments=-" in got, "the engine's arguments from the environment "
          f"reached the loader: {one('environment arguments=')}")
    one("permission 4 orvella://localhost/index.html state=1")
    one("permission 4 https://elsewhere.example/frame.html state=2")
    one("permission 2 orvella://localhost/index.html state=2")
    one("scheme orvella secure=1 authority=1 origins=0")
    one(f"controller window={TITLE}")
    one("setting IsZoomControlEnabled 0")
    one("setting AreDevToolsEnabled 0")
    one("filter orvella://*")
    scripts = [i for i, l in enumerate(got) if l.startswith("script ")]
    check(len(scripts) == 3, f"{len(scripts)} scripts added at document creation, not 3")
    check(max(scripts) < index("navigate orvella://localhost/"),
          "the page loaded before its scripts were added")
    # The link rule's, the drag region's and the event bridge's, each with the command invoker.
    texts = [got[i] for i in scripts]
    for mark in ('"_blank"', "data-drag-region", '"orvella:"'):
        check(sum(mark in text for text in texts) == 1, f"no one script holds {mark}")
    check(all("Orvella-Command" in text for text in texts), "a script without the invoker")

    page = [l for l in got if l.startswith("response GET orvella://localhost/")]
    check(len(page) == 2, f"page requests: {page}")
    for line in page:
        check(" status=200 type=text/html" in line, f"the page: {line}")
        check(" policy=default-src 'self'" in line, f"the page's policy: {line}")
    one("frame-navigation https://elsewhere.example/frame cancelled=1")
    one("frame-navigation orvella://localhost/frame.html cancelled=0")
    posts = [l for l in got if l.startswith("response POST ")]
    check(len(posts) == 3 + len(OPERATIONS) + 4, f"command requests: {posts}")
    for line in posts[-4:]:
        check(" status=200 " in line, f"the menu bar's requests: {line}")
    for (area, operation, _, expected), line in zip(OPERATIONS, posts[3:]):
        check(" status=200 " in line, f"{area}.{operation}: {line}")
        answer = json.loads(line.split(" body=", 1)[1])
        good = isinstance(answer, expected) if isinstance(expected, type) else answer == expected
        check(good, f"{area}.{operation} answered {answer!r}, not {expected!r}")
    check(" status=200 " in posts[0] and posts[0].split("body=")[1].strip().isdigit(),
          f"the page's own command: {posts[0]}")
    check(" status=403 " in posts[1], f"a command from another origin: {posts[1]}")
    check(" status=403 " in posts[2], f"a command without its header: {posts[2]}")

    one("navigation https://elsewhere.example/ cancelled=1")
    one("navigation orvella://localhost/index.html#again cancelled=0")
    one("new-window https://example.com/docs?x=1 handled=1")
    one("new-window file:///C:/windows/win.ini handled=1")
    opened_lines = opened.read_text().splitlines()
    check(opened_lines == ["https://example.com/docs?x=1"], f"opened: {opened_lines}")

    sync = [l for l in got if l.startswith("execute") and "orvella:sync-now" in l]
    check(len(sync) == 1, f"sync-now delivered {len(sync)} times for one choice")
    check("JSON.parse(\"null\")" in sync[0], f"sync-now's payload: {sync[0]}")
    check(got[-1] == "close", f"the controller was not closed last: {got[-1]}")


def window_tray(args, work):
    exe = program_folder(args, work, Path(args.double))
    with Desktop(args, work) as desktop:
        host = desktop.start(exe, env={"ORVELLA_DOUBLE_LOG": "Z:" + str(work / "double.log")})
        facts = wait_for("the window main is shown",
                         lambda: (lambda f: f if f and f["visible"] == "1" else None)(
                             window_facts(desktop)))
        dpi = int(facts["dpi"])
        expected = f"{WIDTH * dpi // 96}x{HEIGHT * dpi // 96}"
        check(facts["client"] == expected, f"client area {facts['client']}, not {expected}")
        check(facts["class"] == "OrvellaDriveWindow", f"window class {facts['class']}")
        point = tray_icon_point(desktop)
        wait_for("the tray icon is drawn", lambda: icon_drawn(desktop, work, point[2]))
        print("window:", desktop.shot("window-and-tray.png"))

        # Another window in front; "Apri Orvella Drive" brings main back.
        covering = work / "cover.txt"
        with open(covering, "w") as out:
            cover = desktop.start(args.probe, "cover", stdout=out)
        try:
            wait_for("the cover is shown", lambda: "covering" in covering.read_text())
            wait_for("the cover takes the foreground",
                     lambda: window_facts(desktop)["foreground"] == "0")
            menu = open_tray_menu(desktop, point)
            print("menu:", desktop.shot("tray-menu.png"))
            choose(desktop, menu, 0)  # Apri Orvella Drive
            wait_for("Apri Orvella Drive brings the window to the front",
                     lambda: window_facts(desktop)["foreground"] == "1")
            print("front:", desktop.shot("window-in-front.png"))
        finally:
            cover.kill()
        # A left click brings the window to the front too, and opens the menu over it; the
        # window stays in front when the menu is dismissed.
        with open(covering, "w") as out:
            cover = desktop.start(args.probe, "cover", stdout=out)
        try:
            wait_for("the cover is shown again", lambda: "covering" in covering.read_text())
            wait_for("the cover takes the foreground again",
                     lambda: window_facts(desktop)["foreground"] == "0")
            desktop.click(point[0], point[1], 1)
            wait_for("a left click brings the window to the front",
                     lambda: window_facts(desktop)["foreground"] == "1")
            wait_for("a left click opens the menu", lambda: desktop.probe("rect", "#32768") != "none")
            desktop.x("xdotool", "key", "Escape")
            wait_for("Escape closes the menu", lambda: desktop.probe("rect", "#32768") == "none")
            check(window_facts(desktop)["foreground"] == "1", "the window left the front")
        finally:
            cover.kill()
        # Closing the last window ends the program with status 0 (the tray icon does not keep it).
        check(desktop.probe("close", TITLE) == "closing", "no window to close")
        status = wait_exit(host, "after its window closed")
        check(status == 0, f"closing the window ended the program with status {status}")


def no_runtime(args, work):
    exe = program_folder(args, work, Path(args.real_loader))
    with Desktop(args, work) as desktop:
        report = desktop.local_data() / "report.log"
        report.unlink(missing_ok=True)
        errors_file = work / "stderr.txt"
        with open(errors_file, "w") as out:
            host = desktop.start(exe, stderr=out)
        wait_for("the message box is shown",
                 lambda: desktop.probe("rect", "#32770") != "none")
        print("message box:", desktop.shot("runtime-missing.png"))
        text = desktop.probe("messagebox", TITLE)  # read, then answered with OK
        status = wait_exit(host, "after the message box")
        errors = errors_file.read_text().splitlines()
    print("message:", text)
    print("stderr:", errors)
    check("Microsoft Edge WebView2 Runtime" in text, f"the message names no runtime: {text}")
    check("https://developer.microsoft.com/microsoft-edge/webview2/" in text,
          f"the message names no address: {text}")
    check(status != 0, "the program ended with status 0")
    check(len(errors) == 1 and errors[0].startswith("Failed to setup app: ")
          and "WebView2 Runtime" in errors[0], f"the report: {errors}")
    check(report.exists() and report.read_text().splitlines()[-1] == errors[0],
          f"report.log does not hold the report: {report}")


CASES = {"webview": webview, "window-tray": window_tray, "no-runtime": no_runtime}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=CASES)
    for option in ("wine-run", "prefix", "exe", "probe", "double", "real-loader", "shots"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="orvella-wine-") as work:
        try:
            CASES[args.case](args, Path(work))
        except Failure as failure:
            print("FAILED:", failure, file=sys.stderr)
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
