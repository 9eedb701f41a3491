"""What the window drives share: the program's node on the accessibility
bus, a walk of its accessible tree, the pop-up windows the tree does not
list, positions on the screen, mouse clicks and screenshots.

The drives run on a screen and session of their own (scripts/gui/under-x.sh);
pyatspi and gi come from python3-pyatspi, xdotool moves the mouse, and
python3-xlib reads the screen for screenshots."""
import struct
import subprocess
import time
import zlib

import pyatspi
from gi.repository import GLib

# Pop-up menus are windows of their own that the program's tree leaves out
# (Qt lists no pop-up among an application's windows): every object that
# comes on screen is kept from the bus's "showing" events, the newest last.
shown = []
_listening = False


def _on_showing(event):
    try:
        if event.detail1:
            shown.append(event.source)
            del shown[:-500]
    except Exception:
        pass


def _listen():
    """Asks the bus for the "showing" events, once, after a program is on it.

    A Qt program sends an event only while it knows of a listener for it: it
    reads the listeners from the bus's registry once when its accessibility
    starts, and only then subscribes to the registry's "listener registered"
    signal. A listener registered in between (a drive started with the
    program, while the registry itself is still starting) is never seen by
    that program: it sends no "showing" event, and its pop-up menus stay out
    of reach. A program is listed on the bus only after it has subscribed,
    so a listener registered once it is listed always reaches it."""
    global _listening
    if not _listening:
        pyatspi.Registry.registerEventListener(_on_showing, "object:state-changed:showing")
        _listening = True


def pump(seconds=0.0):
    """Lets the bus's events in for that long (at least once)."""
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.time() >= end:
            return
        time.sleep(0.05)


def application(name, seconds=0.0):
    """The first application on the bus whose name contains name, waiting up
    to seconds for it; None when there is none."""
    end = time.time() + seconds
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is not None and name.lower() in (app.name or "").lower():
                    _listen()
                    return app
            except Exception:
                continue
        if time.time() >= end:
            return None
        pump(0.3)


def nodes(root, limit=5000):
    """Every node below root, root first, depth first in the order shown."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            count = min(node.childCount, limit)
            stack.extend(node.getChildAtIndex(i) for i in reversed(range(count)))
        except Exception:
            continue


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def extents(node):
    """(x, y, width, height) on the screen, or None where it has none."""
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)
    except Exception:
        return None


def on_screen(node):
    box = extents(node)
    return box is not None and box[2] > 0 and box[3] > 0 and box[0] >= 0 and box[1] >= 0


def popup_nodes():
    """The nodes of the pop-up windows shown lately, the newest first."""
    seen = set()
    for top in reversed(shown):
        for node in nodes(top):
            key = id(node)
            if key not in seen:
                seen.add(key)
                yield node


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def click_at(x, y, button=1):
    xdotool("mousemove", x, y, "click", button)


def click(node, button=1, dx=None):
    """Clicks the middle of node (or dx pixels from its left edge, from its
    right edge when negative)."""
    x, y, w, h = extents(node)
    if dx is None:
        cx = x + w // 2
    else:
        cx = x + dx if dx >= 0 else x + w + dx
    click_at(cx, y + h // 2, button)


def inside(node, area):
    """Whether node lies wholly inside area (another node), as a cell lies
    in the visible part of its table."""
    box, outer = extents(node), extents(area)
    if box is None or outer is None or box[2] <= 0 or box[3] <= 0:
        return False
    return (box[0] >= outer[0] and box[1] >= outer[1] and box[0] + box[2] <= outer[0] + outer[2]
            and box[1] + box[3] <= outer[1] + outer[3])


def scroll_into_view(node, area, steps=60):
    """Turns the mouse wheel over area until node shows wholly inside it
    (down while it lies below, up while above); whether it then shows."""
    for _ in range(steps):
        if inside(node, area):
            return True
        box, outer = extents(node), extents(area)
        if box is None or outer is None:
            return False
        xdotool("mousemove", outer[0] + outer[2] // 2, outer[1] + outer[3] // 2,
                "click", 5 if box[1] + box[3] > outer[1] + outer[3] else 4)
        pump(0.1)
    return inside(node, area)


def table(app, table_name):
    return next((n for n in nodes(app) if role(n) == "table" and name(n) == table_name), None)


def close_window(title):
    """Asks the top-level window whose title contains title to close, as a
    window manager's close button does (WM_DELETE_WINDOW); whether one was
    found."""
    from Xlib import X, display, protocol

    screen = display.Display()
    root = screen.screen().root
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    protocols = screen.intern_atom("WM_PROTOCOLS")
    found = False
    for window in root.query_tree().children:
        for candidate in [window] + list(window.query_tree().children):
            try:
                label = candidate.get_wm_name() or ""
            except Exception:
                continue
            if isinstance(label, bytes):
                label = label.decode("utf-8", "replace")
            if title in label:
                event = protocol.event.ClientMessage(window=candidate, client_type=protocols,
                                                     data=(32, [delete, X.CurrentTime, 0, 0, 0]))
                candidate.send_event(event)
                found = True
    screen.flush()
    screen.close()
    return found


def screenshot(path):
    """Writes the whole screen as a PNG file."""
    from Xlib import X, display

    screen = display.Display()
    root = screen.screen().root
    geometry = root.get_geometry()
    width, height = geometry.width, geometry.height
    raw = root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data
    if isinstance(raw, str):
        raw = raw.encode("latin-1")
    # A 24-bit screen gives four bytes a pixel, blue first.
    rgb = bytearray(width * height * 3)
    rgb[0::3] = raw[2::4]
    rgb[1::3] = raw[1::4]
    rgb[2::3] = raw[0::4]
    stride = width * 3
    rows = b"".join(b"\0" + bytes(rgb[r * stride:(r + 1) * stride]) for r in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 6)))
        out.write(chunk(b"IEND", b""))
    screen.close()
