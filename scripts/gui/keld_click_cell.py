#!/usr/bin/python3
# Clicks the first cell of the table named TABLE whose name is exactly TEXT.
# Usage: keld_click_cell.py PROGRAM TABLE TEXT
import sys
import a11y

program, table_name, text = sys.argv[1:4]
app = a11y.application(program, 10)
table = a11y.table(app, table_name)
cell = next(table.getChildAtIndex(i) for i in range(table.childCount) if a11y.name(table.getChildAtIndex(i)) == text)
a11y.click(cell)
print("clicked", text, "in", table_name, flush=True)
a11y.pump(0.5)
