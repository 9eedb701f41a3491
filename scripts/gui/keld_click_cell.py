#!/usr/bin/python3
# Clicks the first cell of the table named TABLE whose name is exactly TEXT.
# Usage: keld_click_cell.py PROGRAM TABLE TEXT
import sys, subprocess, time, pyatspi
name, table_name, text = sys.argv[1:4]
d = pyatspi.Registry.getDesktop(0)
app = next(d.getChildAtIndex(i) for i in range(d.childCount) if name in (d.getChildAtIndex(i).name or ""))
def nodes(r):
    st = [r]
    while st:
        x = st.pop(); yield x
        st.extend(x.getChildAtIndex(i) for i in reversed(range(min(x.childCount, 5000))))
table = next(x for x in nodes(app) if x.getRoleName() == "table" and x.name == table_name)
cell = next(table.getChildAtIndex(i) for i in range(table.childCount) if table.getChildAtIndex(i).name == text)
e = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
subprocess.run(["xdotool", "mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2), "click", "1"])
print("clicked", text, "in", table_name, flush=True)
time.sleep(0.5)
