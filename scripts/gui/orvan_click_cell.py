#!/usr/bin/python3
# Clicks the button area (5 pixels inside the right edge) of one cell of a
# table: the row that holds a cell named ROW, the column whose header is
# COLUMN; with --press, then chooses the entry ITEM of the pop-up menu the
# click opens.
# Usage: orvan_click_cell.py PROGRAM TABLE ROW COLUMN [--press ITEM]
import subprocess, sys, time
import pyatspi
from gi.repository import GLib

name, table_name, row_text, column = sys.argv[1:5]
item = sys.argv[6] if len(sys.argv) > 6 and sys.argv[5] == "--press" else None

# A pop-up menu is a window of its own: caught when it shows.
popups = []
def on_showing(event):
    try:
        if event.detail1 and event.source.getRoleName() in ("popup menu", "menu", "window"):
            popups.append(event.source)
    except Exception:
        pass
pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")

desktop = pyatspi.Registry.getDesktop(0)
app = next(a for a in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)) if a and name in (a.name or ""))


def nodes(root):
    stack = [root]
    while stack:
        x = stack.pop()
        yield x
        stack.extend(x.getChildAtIndex(i) for i in reversed(range(min(x.childCount, 5000))))


table = next(x for x in nodes(app) if x.getRoleName() == "table" and x.name == table_name)
grid = table.queryTable()
names = [[(grid.getAccessibleAt(r, c).name or "") for c in range(grid.nColumns)] for r in range(grid.nRows)]
col = names[0].index(column)
row = next(r for r in range(1, grid.nRows) if row_text in names[r])
e = grid.getAccessibleAt(row, col).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
x, y = e.x + e.width - 5, e.y + e.height // 2
subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
print(f"clicked {column} of {row_text} in {table_name}", flush=True)
context = GLib.MainContext.default()
end = time.time() + (5 if item else 0.5)
while time.time() < end:
    while context.iteration(False):
        pass
    entry = next((x for p in popups[::-1] for x in nodes(p) if x.getRoleName() == "menu item" and x.name == item), None)
    if item and entry is not None:
        entry.queryAction().doAction(0)
        print(f"pressed {item}", flush=True)
        time.sleep(0.5)
        sys.exit(0)
    time.sleep(0.05)
if item:
    print(f"no menu entry {item}", flush=True)
    sys.exit(1)
