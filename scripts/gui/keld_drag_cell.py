#!/usr/bin/python3
# Drags the first cell of "Unused modules" whose name contains TEXT onto the table named
# TABLE, below its last row (xdotool, as a mouse does).
# Usage: keld_drag_cell.py PROGRAM TEXT TABLE
import sys, subprocess, time, pyatspi
name, src, dst = sys.argv[1:4]
d = pyatspi.Registry.getDesktop(0)
app = next(d.getChildAtIndex(i) for i in range(d.childCount) if name in (d.getChildAtIndex(i).name or ""))
def nodes(r):
    st = [r]
    while st:
        x = st.pop(); yield x
        st.extend(x.getChildAtIndex(i) for i in reversed(range(min(x.childCount, 5000))))
def ext(x):
    e = x.queryComponent().getExtents(pyatspi.DESKTOP_COORDS); return e.x, e.y, e.width, e.height
cell = next(x for x in nodes(app) if x.getRoleName() == "table cell" and src in (x.name or "") and x.parent.name == "Unused modules")
table = next(x for x in nodes(app) if x.getRoleName() == "table" and x.name == dst)
sx, sy, sw, sh = ext(cell); tx, ty, tw, th = ext(table)
fx, fy = sx + sw // 2, sy + sh // 2
gx, gy = tx + tw // 2, ty + th - 40
print("drag", (fx, fy), "->", (gx, gy), flush=True)
for a in (["mousemove", str(fx), str(fy)], ["mousedown", "1"], ["mousemove", str(fx + 5), str(fy + 5)],
          ["mousemove", str((fx + gx) // 2), str((fy + gy) // 2)], ["mousemove", str(gx), str(gy)],
          ["mousemove", str(gx + 2), str(gy + 2)], ["mouseup", "1"]):
    subprocess.run(["xdotool"] + a); time.sleep(0.3)
# the drop took when the module has left "Unused modules" and shows in TABLE
time.sleep(1.5)
left = [x for x in nodes(app) if x.getRoleName() == "table cell" and src in (x.name or "") and x.parent.name == "Unused modules"]
arrived = [x for x in nodes(app) if x.getRoleName() == "table cell" and src in (x.name or "") and x.parent.name == dst]
print("after the drop:", len(left), "in Unused modules,", len(arrived), "in", dst, flush=True)
sys.exit(0 if arrived and not left else 1)
