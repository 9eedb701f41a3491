#!/usr/bin/python3
"""Reads and drives a running program's windows as a screen reader does,
through the accessibility bus, step by step. Runs inside scripts/gui/under-x.sh.

Usage: drive.py PROGRAM STEP...
Steps:
  wait-app SECONDS            wait for the program on the bus (start with it)
  wait-window TEXT SECONDS    wait for a window or dialog whose name contains TEXT
  expect ROLE=TEXT            a node of that role (* for any) whose name contains TEXT
  expect-count ROLE=TEXT N    at least N such nodes
  wait-for ROLE=TEXT SECONDS  wait for such a node
  click TEXT                  left-click the node named TEXT (else: whose name contains it)
  press TEXT                  invoke the button, tab or menu entry named TEXT (else: containing it);
                              a pop-up menu's entry is clicked with the mouse
  close TITLE                 ask the top-level window whose title contains TITLE to close
  key KEYS                    press keys (xdotool key syntax, e.g. Escape)
  sleep SECONDS
  dump FILE                   write the accessible tree, "role: name" a line, indented by depth
  shot FILE                   write a screenshot of the whole screen (PNG)
Prints a line per step and exits 1 at the first step that fails."""
import sys
import time

import a11y

ACTIONABLE = {"push button", "menu item", "check box", "radio button", "page tab", "toggle button",
              "radio menu item", "check menu item", "combo box", "list item", "table cell"}


def split_role(spec):
    kind, _, text = spec.partition("=")
    return kind, text


def matches(app, kind, text):
    found = []
    for node in list(a11y.nodes(app)) + list(a11y.popup_nodes()):
        if (kind == "*" or a11y.role(node) == kind) and text in a11y.name(node):
            found.append(node)
    return found


def windows_first(app):
    """The program's nodes, its dialogs' before its main windows'."""
    tops = [app.getChildAtIndex(i) for i in range(app.childCount)]
    tops.sort(key=lambda top: 0 if a11y.role(top) == "dialog" else 1)
    for top in tops:
        yield from a11y.nodes(top)


def candidates(app, text, roles=None, popups_first=False):
    """On-screen nodes named text, those named exactly text first."""
    pools = [list(a11y.popup_nodes()), list(windows_first(app))]
    if not popups_first:
        pools.reverse()
    exact, partial = [], []
    for pool in pools:
        for node in pool:
            if roles is not None and a11y.role(node) not in roles:
                continue
            label = a11y.name(node)
            if text not in label or not a11y.on_screen(node):
                continue
            (exact if label == text else partial).append(node)
    return exact + partial


def dump(app, path):
    with open(path, "w", encoding="utf-8") as out:
        def walk(node, depth):
            out.write(f"{'  ' * depth}{a11y.role(node)}: {a11y.name(node)}\n")
            try:
                for i in range(min(node.childCount, 5000)):
                    walk(node.getChildAtIndex(i), depth + 1)
            except Exception:
                pass
        walk(app, 0)
        for top in dict.fromkeys(a11y.shown):
            if a11y.role(top) in ("popup menu", "menu", "window") and a11y.on_screen(top):
                walk(top, 0)


def press(app, text):
    menu = [n for n in candidates(app, text, {"menu item", "radio menu item", "check menu item"}, True)]
    if menu:
        a11y.click(menu[0])
        return f"clicked menu entry {a11y.name(menu[0])!r}"
    nodes = candidates(app, text, ACTIONABLE)
    if not nodes:
        return None
    node = nodes[0]
    try:
        action = node.queryAction()
        if action.nActions > 0:
            # Named before: the action may take the node away.
            what = f"{action.getName(0)} on {a11y.role(node)} {a11y.name(node)!r}"
            action.doAction(0)
            return what
    except NotImplementedError:
        pass
    a11y.click(node)
    return f"clicked {a11y.role(node)} {a11y.name(node)!r}"


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    program, steps = argv[0], argv[1:]
    app = None
    i = 0

    def take(n):
        nonlocal i
        args = steps[i + 1:i + 1 + n]
        if len(args) < n:
            raise SystemExit(f"{steps[i]}: needs {n} argument(s)")
        i += 1 + n
        return args

    while i < len(steps):
        step = steps[i]
        if step == "wait-app":
            (seconds,) = take(1)
            app = a11y.application(program, float(seconds))
            ok, what = app is not None, f"{program} on the bus"
        elif app is None and step not in ("sleep", "key", "shot", "close"):
            print(f"{step}: {program} is not on the bus (wait-app first)")
            return 1
        elif step == "wait-window":
            text, seconds = take(2)
            end = time.time() + float(seconds)
            ok = False
            while not ok:
                ok = any(a11y.role(top) in ("dialog", "frame", "window") and text in a11y.name(top)
                         for top in (app.getChildAtIndex(k) for k in range(app.childCount)))
                if ok or time.time() >= end:
                    break
                a11y.pump(0.3)
            what = f"window {text!r}"
        elif step == "expect":
            (spec,) = take(1)
            ok, what = bool(matches(app, *split_role(spec))), spec
        elif step == "wait-for":
            spec, seconds = take(2)
            end = time.time() + float(seconds)
            while not (ok := bool(matches(app, *split_role(spec)))) and time.time() < end:
                a11y.pump(0.3)
            what = spec
        elif step == "expect-count":
            spec, count = take(2)
            found = len(matches(app, *split_role(spec)))
            ok, what = found >= int(count), f"{spec}: {found} (at least {count})"
        elif step == "click":
            (text,) = take(1)
            # A control that a loaded machine shows late gets a few seconds.
            nodes = candidates(app, text)
            for _ in range(50):
                if nodes:
                    break
                a11y.pump(0.2)
                nodes = candidates(app, text)
            ok = bool(nodes)
            if ok:
                a11y.click(nodes[0])
                what = f"clicked {a11y.role(nodes[0])} {a11y.name(nodes[0])!r}"
            else:
                what = f"nothing on screen named {text!r}"
            a11y.pump(0.3)
        elif step == "press":
            (text,) = take(1)
            # A menu entry or control shown late (a popup on a loaded
            # machine) gets a few seconds.
            result = press(app, text)
            for _ in range(50):
                if result is not None:
                    break
                a11y.pump(0.2)
                result = press(app, text)
            ok, what = result is not None, result or f"nothing to press named {text!r}"
            a11y.pump(0.3)
        elif step == "close":
            (title,) = take(1)
            ok, what = a11y.close_window(title), f"window titled {title!r}"
            a11y.pump(0.3)
        elif step == "key":
            (keys,) = take(1)
            a11y.xdotool("key", keys)
            ok, what = True, keys
            a11y.pump(0.2)
        elif step == "sleep":
            (seconds,) = take(1)
            a11y.pump(float(seconds))
            ok, what = True, seconds
        elif step == "dump":
            (path,) = take(1)
            dump(app, path)
            ok, what = True, path
        elif step == "shot":
            (path,) = take(1)
            a11y.screenshot(path)
            ok, what = True, path
        else:
            print(f"unknown step {step!r}")
            return 2
        print(f"{step}: {'ok' if ok else 'FAILED'}: {what}", flush=True)
        if not ok:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
