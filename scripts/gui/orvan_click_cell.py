#!/usr/bin/python3
# Clicks the button area (5 pixels inside the right edge) of one cell of a
# table: the row that holds a cell named ROW, the column whose header is
# COLUMN, scrolled into view first; with --press, then chooses the entry ITEM of the pop-up menu the
# click opens.
# Usage: orvan_click_cell.py PROGRAM TABLE ROW COLUMN [--press ITEM]
import sys
import time
import a11y

program, table_name, row_text, column = sys.argv[1:5]
item = sys.argv[6] if len(sys.argv) > 6 and sys.argv[5] == "--press" else None

app = a11y.application(program, 10)
table = a11y.table(app, table_name)
grid = table.queryTable()
names = [[a11y.name(grid.getAccessibleAt(r, c)) for c in range(grid.nColumns)] for r in range(grid.nRows)]
col = names[0].index(column)
row = next(r for r in range(1, grid.nRows) if row_text in names[r])
cell = grid.getAccessibleAt(row, col)
# A row below the visible part is scrolled to with the mouse wheel first.
if not a11y.scroll_into_view(cell, table):
    print(f"{column} of {row_text} does not come into view: {a11y.extents(cell)} in {a11y.extents(table)}",
          flush=True)
    sys.exit(1)
a11y.click(cell, dx=-5)
print(f"clicked {column} of {row_text} in {table_name}", flush=True)
end = time.time() + (5 if item else 0.5)
while time.time() < end:
    a11y.pump()
    entry = next((x for x in a11y.popup_nodes() if a11y.role(x) == "menu item" and a11y.name(x) == item), None)
    if item and entry is not None:
        entry.queryAction().doAction(0)
        print(f"pressed {item}", flush=True)
        a11y.pump(0.5)
        sys.exit(0)
    time.sleep(0.05)
if item:
    print(f"no menu entry {item}", flush=True)
    sys.exit(1)
