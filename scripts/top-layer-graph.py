#!/usr/bin/env python3
"""Prints the folder graph of the device API's top layer, measured from the
include lines of its sources, and reports its cycles.

A folder is a directory of api/orvan_api/top_level_api that has its own
CMakeLists.txt (channels/ai is a folder of its own, not a part of
channels/). A header that exactly one folder owns counts as an edge from the
folder of the including file to that owner; a header several folders hold,
or one no folder holds (a lower layer's, the C++ library's), counts not.
Test sources (tests/ folders) are left out: every test program links the
whole layer.

  top-layer-graph.py [--root <top_level_api folder>] [--order | --check [--docs <ARCHITECTURE.md>]]

Prints one line per folder with the folders it uses, then either "no cycle"
and the folders from the foot to the head (with --order: the folders alone,
one a line), or each cycle's folders and the include lines that close it.
Exits 1 when the graph has a cycle.

With --check it compares the graph with the build's ladder instead: each
folder's CMakeLists.txt names the folders it may use (USES). Every edge must
be on the including folder's list and no cycle may remain; each edge that
breaks this is printed with both folders and the include line. With --docs
the table of the folders in that document (rows "| `folder` | what it holds
| folders it uses |") must name the same folders. Exits 1 when anything
disagrees.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc")


def folders_of(root):
    """The folders (relative paths) of the layer, deepest first."""
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d != "tests")
        rel = os.path.relpath(dirpath, root)
        if rel != "." and "CMakeLists.txt" in filenames:
            found.append(rel)
    return sorted(found, key=lambda f: (-f.count("/"), f))


def owner(path, folders):
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def scan(root):
    folders = folders_of(root)
    files = {}  # relative path -> owning folder
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d != "tests"]
        for name in filenames:
            if name.endswith(SOURCE_SUFFIXES):
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                folder = owner(rel, folders)
                if folder is not None:
                    files[rel] = folder
    holders = {}
    for rel, folder in files.items():
        holders.setdefault(os.path.basename(rel), set()).add(folder)
    edges = {f: {} for f in folders}  # folder -> {used folder: [include lines]}
    for rel, folder in sorted(files.items()):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as src:
            for number, line in enumerate(src, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                held = holders.get(os.path.basename(m.group(1)), set())
                if len(held) != 1:
                    continue
                used = next(iter(held))
                if used != folder:
                    edges[folder].setdefault(used, []).append(f"{rel}:{number}: {m.group(1)}")
    return folders, edges


def strongly_connected(folders, edges):
    """Tarjan's components, each sorted; components of one folder without a
    loop are not cycles."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                comp.append(w)
                if w == v:
                    break
            result.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(folders):
        if v not in index:
            visit(v)
    return [c for c in result if len(c) > 1]


def foot_to_head(folders, edges):
    """The folders in rungs: a folder's rung is one above the highest rung of
    the folders it uses."""
    rung = {}

    def of(v):
        if v not in rung:
            rung[v] = 1 + max((of(w) for w in edges[v]), default=-1)
        return rung[v]

    return sorted(folders, key=lambda v: (of(v), v)), rung


def ladder_of(root, folders):
    """Each folder's USES list, as its CMakeLists.txt gives it, and the
    folders that are layers of their own below the top layer (their
    CMakeLists.txt makes no folder target): every folder may use those."""
    uses, below = {}, set()
    for folder in folders:
        with open(os.path.join(root, folder, "CMakeLists.txt"), encoding="utf-8") as cml:
            text = re.sub(r"#.*", "", cml.read())
        m = re.search(r"^\s*USES\s+([^\n]*)", text, re.M)
        uses[folder] = set(m.group(1).split()) if m else set()
        if "orvan_layer_folder(" not in text:
            below.add(folder)
    return uses, below


def check_docs(docs, folders, uses, below):
    """The document's table against the build's lists; the number of rows
    that disagree."""
    rows = {}
    with open(docs, encoding="utf-8") as doc:
        for line in doc:
            m = re.match(r"^\| `([^`]+?)/?` \| .* \| ([^|]*) \|$", line.rstrip("\n"))
            if m and m.group(1) in folders:
                rows[m.group(1)] = {n.rstrip("/") for n in re.findall(r"`([^`]+)`", m.group(2))}
    wrong = 0
    for folder in sorted(folders):
        if folder in below:
            continue
        if folder not in rows:
            print(f"{docs}: no row for {folder}")
            wrong += 1
        elif rows[folder] != uses[folder]:
            print(f"{docs}: the row of {folder} names {sorted(rows[folder])}, the build {sorted(uses[folder])}")
            wrong += 1
    return wrong


def check(root, folders, edges, docs=None):
    uses, below = ladder_of(root, folders)
    broken = 0
    for folder in sorted(folders):
        for used in sorted(edges[folder]):
            if used in uses[folder] or used in below:
                continue
            print(f"{folder} includes a header of {used}, which is not on its list: {edges[folder][used][0]}")
            broken += 1
    for comp in strongly_connected(folders, edges):
        print(f"cycle: {' '.join(comp)}")
        broken += 1
    if docs:
        broken += check_docs(docs, folders, uses, below)
    count = sum(len(u) for u in edges.values())
    print(f"{len(folders)} folders, {count} folder edges; "
          + ("no cycle, every edge goes down the ladder" if not broken else f"{broken} disagreements"))
    return 1 if broken else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(here, "..", "api", "orvan_api", "top_level_api"))
    parser.add_argument("--order", action="store_true", help="print only the folders from the foot to the head")
    parser.add_argument("--check", action="store_true", help="compare the graph with the folders' lists in the build")
    parser.add_argument("--docs", help="with --check: a document whose table of the folders must agree")
    args = parser.parse_args()
    folders, edges = scan(os.path.normpath(args.root))
    if args.check:
        return check(os.path.normpath(args.root), folders, edges, args.docs)
    cycles = strongly_connected(folders, edges)
    if not args.order or cycles:
        count = sum(len(u) for u in edges.values())
        print(f"{len(folders)} folders, {count} folder edges")
        for folder in sorted(folders):
            print(f"{folder}: {' '.join(sorted(edges[folder])) or '-'}")
    if cycles:
        for comp in cycles:
            print(f"cycle: {' '.join(comp)}")
            members = set(comp)
            for folder in comp:
                for used in sorted(set(edges[folder]) & members):
                    print(f"  {folder} -> {used}: {edges[folder][used][0]}")
        return 1
    order, rung = foot_to_head(folders, edges)
    if args.order:
        print("\n".join(order))
    else:
        print("no cycle; from the foot to the head:")
        for folder in order:
            print(f"  {rung[folder]:2d} {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
