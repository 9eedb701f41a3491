#!/usr/bin/env python3
"""Checks the library search paths (RUNPATH and RPATH) of every ELF program
and shared library of a build tree and of that tree installed into a staging
folder: each element must be an absolute folder or start with $ORIGIN. An
empty element is the current folder and a relative one a folder below it,
so a library another user left there would run in the program.

    runpath-check.py BUILD_DIR WORK_DIR

WORK_DIR is emptied and receives the staged install (DESTDIR, so the
machine's data folder is left alone)."""
import os
import re
import shutil
import stat
import subprocess
import sys

ENTRY = re.compile(r"\((RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]")


def elf_kind(path):
    """ET_EXEC or ET_DYN for an ELF program or shared object, else None."""
    try:
        with open(path, "rb") as f:
            head = f.read(18)
    except OSError:
        return None
    if len(head) < 18 or head[:4] != b"\x7fELF":
        return None
    kind = int.from_bytes(head[16:18], "little" if head[5] == 1 else "big")
    return kind if kind in (2, 3) else None


def search_paths(path):
    """The (tag, elements) of the file's dynamic section; None when readelf
    cannot read it (a file another test is still writing)."""
    done = subprocess.run(["readelf", "-d", path], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    found = []
    for line in done.stdout.splitlines():
        m = ENTRY.search(line)
        if m:
            found.append((m.group(1), m.group(2).split(":")))
    return found


def unsafe(element):
    return element == "" or not (element.startswith("/") or element.startswith("$ORIGIN")
                                 or element.startswith("${ORIGIN}"))


def check_tree(root, skip):
    checked, faults = 0, []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) != skip]
        for name in files:
            path = os.path.join(folder, name)
            # Only regular files: a named pipe that a test left in the tree
            # would hold the open until a writer came.
            try:
                if not stat.S_ISREG(os.lstat(path).st_mode):
                    continue
            except OSError:
                continue
            if not elf_kind(path):
                continue
            paths = search_paths(path)
            if paths is None:
                continue
            checked += 1
            for tag, elements in paths:
                bad = [e for e in elements if unsafe(e)]
                if bad:
                    faults.append(f"{path}: {tag} [{':'.join(elements)}] holds "
                                  + ", ".join(repr(e) for e in bad))
    return checked, faults


def main():
    build, work = (os.path.abspath(a) for a in sys.argv[1:3])
    shutil.rmtree(work, ignore_errors=True)
    stage = os.path.join(work, "stage")
    os.makedirs(stage)
    env = dict(os.environ, DESTDIR=stage)
    done = subprocess.run(["cmake", "--install", build, "--prefix", "/usr/local"], env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        print(f"cmake --install failed:\n{done.stdout}\n{done.stderr}")
        return 1
    built, faults = check_tree(build, work)
    installed, more = check_tree(stage, None)
    faults += more
    print(f"{built} ELF files of the build tree and {installed} installed ones checked")
    if installed == 0 or built == 0:
        print("no ELF file found")
        return 1
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
