#!/usr/bin/python3
"""Prints the entries of the explorer's list of systems as a screen reader
reads them: for each list item its name, its description and where it is
on the screen. Run inside /work/shared/tools/gui/under_x.sh while
vant2explorer runs.
Usage: explorer_list_entries.py [SECONDS]   (waits that long for the program, default 30)"""
import sys, time
import pyatspi


def nodes(root):
    stack = [root]
    while stack:
        x = stack.pop()
        try:
            yield x
            stack.extend(x.getChildAtIndex(i) for i in reversed(range(min(x.childCount, 5000))))
        except Exception:
            continue


def program(seconds):
    end = time.time() + seconds
    while time.time() < end:
        d = pyatspi.Registry.getDesktop(0)
        for i in range(d.childCount):
            a = d.getChildAtIndex(i)
            if a is not None and "vant2explorer" in (a.name or "").lower():
                return a
        time.sleep(0.5)
    return None


app = program(float(sys.argv[1]) if len(sys.argv) > 1 else 30)
if app is None:
    print("vant2explorer is not on the accessibility bus")
    sys.exit(1)
count = 0
for x in nodes(app):
    try:
        if x.getRoleName() != "list item":
            continue
        e = x.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if e.width <= 0 or e.height <= 0:
            continue  # an entry of a list that is not shown (another tab)
        print(f"list item at ({e.x}, {e.y}) {e.width} x {e.height}")
        print(f"  name: {x.name!r}")
        print(f"  description: {x.description!r}")
        count += 1
    except Exception:
        pass
print(f"{count} list items")
sys.exit(0 if count else 1)
