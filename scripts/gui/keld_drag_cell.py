#!/usr/bin/python3
# Drags the first cell of "Unused modules" whose name contains TEXT onto the table named
# TABLE, below its last row (xdotool, as a mouse does).
# Usage: keld_drag_cell.py PROGRAM TEXT TABLE
import sys
import a11y

program, src, dst = sys.argv[1:4]
app = a11y.application(program, 10)


def cells_in(table_name):
    return [x for x in a11y.nodes(app)
            if a11y.role(x) == "table cell" and src in a11y.name(x) and a11y.name(x.parent) == table_name]


# The module reaches "Unused modules" when the form has handled the move;
# on a loaded machine that may take a while.
for _ in range(100):
    found = cells_in("Unused modules")
    if found:
        break
    a11y.pump(0.2)
else:
    print("no cell holding", src, "in Unused modules", flush=True)
    sys.exit(1)
sx, sy, sw, sh = a11y.extents(found[0])
tx, ty, tw, th = a11y.extents(a11y.table(app, dst))
fx, fy = sx + sw // 2, sy + sh // 2
gx, gy = tx + tw // 2, ty + th - 40
print("drag", (fx, fy), "->", (gx, gy), flush=True)
for step in (["mousemove", fx, fy], ["mousedown", 1], ["mousemove", fx + 5, fy + 5],
             ["mousemove", (fx + gx) // 2, (fy + gy) // 2], ["mousemove", gx, gy],
             ["mousemove", gx + 2, gy + 2], ["mouseup", 1]):
    a11y.xdotool(*step)
    a11y.pump(0.3)
# The drop took when the module has left "Unused modules" and shows in TABLE.
for _ in range(50):
    a11y.pump(0.3)
    left, arrived = cells_in("Unused modules"), cells_in(dst)
    if arrived and not left:
        break
print("after the drop:", len(left), "in Unused modules,", len(arrived), "in", dst, flush=True)
sys.exit(0 if arrived and not left else 1)
