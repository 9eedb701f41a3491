#!/usr/bin/python3
"""Prints the entries of the explorer's list of systems as a screen reader
reads them: for each list item its name, its description and where it is
on the screen. Run inside scripts/gui/under-x.sh while
vant2explorer runs.
Usage: explorer_list_entries.py [SECONDS]   (waits that long for the program, default 30)"""
import sys
import a11y

app = a11y.application("vant2explorer", float(sys.argv[1]) if len(sys.argv) > 1 else 30)
if app is None:
    print("vant2explorer is not on the accessibility bus")
    sys.exit(1)
count = 0
for x in a11y.nodes(app):
    if a11y.role(x) != "list item":
        continue
    box = a11y.extents(x)
    if box is None or box[2] <= 0 or box[3] <= 0:
        continue  # an entry of a list that is not shown (another tab)
    print(f"list item at ({box[0]}, {box[1]}) {box[2]} x {box[3]}")
    print(f"  name: {a11y.name(x)!r}")
    print(f"  description: {x.description!r}")
    count += 1
print(f"{count} list items")
sys.exit(0 if count else 1)
