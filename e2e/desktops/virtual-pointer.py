#!/usr/bin/env python3
"""Gives a headless Wayland compositor's seat a pointer: creates one virtual pointer, keeps it
while the compositor runs, and moves and presses it as the lines of the FIFO named by the first
argument say:

    move X Y        the pointer to X, Y of the output (OUTPUT_WIDTH x OUTPUT_HEIGHT, 1280 x 800)
    press | release the left button
    wait MS         a pause of a person's hand between two of them (a double-click's pace)

The compositor takes these as a device's own events, as it would from a mouse. Speaks the
Wayland wire format directly: no binding or protocol file is needed for four requests."""
import os, socket, struct, sys, time

def connect():
    name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    return s

def msg(obj, opcode, payload=b""):
    return struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload

def string(text):
    data = text.encode() + b"\0"
    pad = (4 - len(data) % 4) % 4
    return struct.pack("<I", len(data)) + data + b"\0" * pad

s = connect()
# wl_display.get_registry(new_id 2), then wl_display.sync(new_id 3) to know when globals are in.
s.sendall(msg(1, 1, struct.pack("<I", 2)) + msg(1, 0, struct.pack("<I", 3)))
buf = b""; globals_ = {}; done = False
while not done:
    buf += s.recv(65536)
    while len(buf) >= 8:
        obj, word = struct.unpack_from("<II", buf)
        size, opcode = word >> 16, word & 0xFFFF
        if len(buf) < size: break
        body = buf[8:size]; buf = buf[size:]
        if obj == 2 and opcode == 0:
            name, n = struct.unpack_from("<II", body)
            iface = body[8:8 + n - 1].decode()
            version = struct.unpack_from("<I", body, 8 + n + (4 - n % 4) % 4)[0]
            globals_[iface] = (name, version)
        elif obj == 3:
            done = True
mgr = "zwlr_virtual_pointer_manager_v1"
if mgr not in globals_ or "wl_seat" not in globals_:
    sys.exit(f"virtual-pointer: the compositor offers no {mgr}")
def bind(iface, new_id, version):
    name = globals_[iface][0]
    return msg(2, 0, struct.pack("<I", name) + string(iface) + struct.pack("<II", version, new_id))
s.sendall(bind("wl_seat", 4, 1) + bind(mgr, 5, 1) + msg(5, 0, struct.pack("<II", 4, 6)) + msg(1, 0, struct.pack("<I", 7)))

# Requests of zwlr_virtual_pointer_v1 (object 6).
MOTION_ABSOLUTE, BUTTON, FRAME = 1, 2, 4
BTN_LEFT = 0x110
width = int(os.environ.get("OUTPUT_WIDTH", "1280"))
height = int(os.environ.get("OUTPUT_HEIGHT", "800"))

def now():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF

def act(words):
    if words[0] == "move":
        x, y = (max(0, int(float(v))) for v in words[1:3])
        return msg(6, MOTION_ABSOLUTE, struct.pack("<IIIII", now(), x, y, width, height))
    if words[0] in ("press", "release"):
        return msg(6, BUTTON, struct.pack("<III", now(), BTN_LEFT, 1 if words[0] == "press" else 0))
    raise ValueError(words[0])

# Opened for reading and writing, so that the FIFO never reports an end between two writers.
commands = os.fdopen(os.open(sys.argv[1], os.O_RDWR), "r")
print("ready", flush=True)
for line in commands:
    words = line.split()
    if not words:
        continue
    if words[0] == "wait" and len(words) == 2:
        time.sleep(int(words[1]) / 1000)
        continue
    try:
        s.sendall(act(words) + msg(6, FRAME))
    except ValueError:
        print(f"virtual-pointer: unknown command {line.strip()}", file=sys.stderr, flush=True)
