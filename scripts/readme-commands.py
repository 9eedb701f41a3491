#!/usr/bin/env python3
"""Runs the commands of the README's `sh` blocks on the demo data, as a
reader would type them, and fails when one of them fails.

Usage: readme-commands.py [--list] SOURCE-DIR BUILD-DIR WORK-DIR

The `sh` blocks under one heading are what a reader types into one
terminal: they run as one shell script (bash -euo pipefail), in the order
they stand, in a folder of their own that holds the tree's top-level entries
(build/ is BUILD-DIR), with a private home, temporary folder and data root
and no display. The sections run in the README's order:
  - a block that installs, builds, runs a whole suite or changes the system
    (sudo) is only checked for its shell syntax and that the programs it
    names under build/ exist;
  - a block that starts a server (the driver host, the test peer: a terminal
    of its own for the reader) is started before the section's other blocks
    and left running, once it prints "ready", until all have run;
  - a block that runs until it is interrupted is checked like the first kind.
A command's comment `# prints "TEXT"` is checked too: the section's output
must hold TEXT.
The driver host's folder "/tmp/orvan-run" becomes one below WORK-DIR and its
group "orvan" the caller's own group. Run as root, everything runs in a
network namespace of its own, so that the test peer's and the explorer's
ports meet nobody else's.
--list prints the blocks with what would be done with each."""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

CHECK_ONLY = [
    (r"^bash scripts/(run|test|test-asan|test-tsan|fuzz|tsan-stress|kbuild-check|install-deps)\.sh\b",
     "installs, builds or runs a whole suite"),
    (r"^(\w+=\S+ )*bash scripts/build\.sh\b", "builds the whole tree"),
    (r"^cmake\b", "builds or installs the tree"),
    (r"^cd build && ctest\b", "runs the whole suite"),
    (r"^sudo\b", "changes the system"),
    (r"\bwatch-addresses\b", "runs until it is interrupted"),
    (r"\bdata-node\b|\bdata-client\b", "runs until its peer ends"),
]
SERVERS = [r"^build/driver/orvand/orvand\b", r"/orvanet_test_peer\b"]
SECTION_SECONDS = 300


def blocks(readme):
    """(first line number, heading, text) of every ```sh block."""
    found, current, start, heading = [], None, 0, ""
    for number, line in enumerate(readme.splitlines(), 1):
        if current is None:
            if line.startswith("#"):
                heading = line.lstrip("#").strip()
            elif line.strip() == "```sh":
                current, start = [], number + 1
        elif line.strip() == "```":
            found.append((start, heading, "\n".join(current)))
            current = None
        else:
            current.append(line)
    return found


def commands(text):
    """The block's commands: continuation lines joined, comments and empty
    lines left out."""
    joined = re.sub(r"\\\n\s*", " ", text)
    result = []
    for line in joined.splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            result.append(line)
    return result


def classify(text):
    for command in commands(text):
        for pattern, why in CHECK_ONLY:
            if re.search(pattern, command):
                return "check", why
    if len(commands(text)) == 1 and any(re.search(p, commands(text)[0]) for p in SERVERS):
        return "server", "a server, kept running for the blocks after it"
    return "run", ""


def localise(text, work):
    group = subprocess.run(["id", "-gn"], capture_output=True, text=True, check=True).stdout.strip()
    text = text.replace("/tmp/orvan-run", os.path.join(work, "orvan-run"))
    return re.sub(r"--group orvan\b", f"--group {group}", text)


def check_only(text, tree):
    problems = []
    syntax = subprocess.run(["bash", "-n", "-c", text], capture_output=True, text=True)
    if syntax.returncode != 0:
        problems.append(syntax.stderr.strip())
    for path in re.findall(r"(?<![\w/])(build/[\w./-]+)", text):
        if not os.path.exists(os.path.join(tree, path)):
            problems.append(f"{path} does not exist")
    return problems


def start_server(script, line, tree, env, work, servers):
    """Starts the block's one command in the background; whether it printed
    "ready" within a minute."""
    log = open(os.path.join(work, f"server-{line}.txt"), "w+")
    process = subprocess.Popen(["bash", "-c", "exec " + commands(script)[0]], cwd=tree, env=env,
                               stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    servers.append(process)
    end = time.time() + 60
    ready = False
    while time.time() < end and process.poll() is None:
        log.seek(0)
        if re.search(r"^ready\b", log.read(), re.M):
            ready = True
            break
        time.sleep(0.2)
    log.seek(0)
    print(f"README.md:{line}: server {'ready' if ready else 'did NOT start'}", flush=True)
    if not ready:
        print(log.read())
    return ready


def main(argv):
    listing = argv[:1] == ["--list"]
    if listing:
        argv = argv[1:]
    if len(argv) != 3:
        print(__doc__)
        return 2
    source, build, work = (os.path.abspath(a) for a in argv)
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        found = blocks(f.read())
    if listing:
        for line, heading, text in found:
            kind, why = classify(text)
            print(f"README.md:{line} ({heading}): {kind}{': ' + why if why else ''}")
            for command in commands(text):
                print(f"    {command}")
        return 0

    if os.geteuid() == 0 and os.environ.get("README_COMMANDS_NETNS") != "1":
        if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode == 0:
            os.environ["README_COMMANDS_NETNS"] = "1"
            os.execvp("unshare", ["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$@"', "netns",
                                  sys.executable, *sys.argv])

    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "tree")
    for folder in ("home", "tmp", "docs", "config", tree):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    for entry in os.listdir(source):
        if entry not in ("build", ".git") and not entry.startswith("build-"):
            os.symlink(os.path.join(source, entry), os.path.join(tree, entry))
    os.symlink(build, os.path.join(tree, "build"))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(HOME=os.path.join(work, "home"), TMPDIR=os.path.join(work, "tmp"),
               ORVAN_COMMON_DOCUMENTS=os.path.join(work, "docs"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               PWD=tree)

    servers, failed, ran = [], [], 0
    sections = []
    for line, heading, text in found:
        if not sections or sections[-1][0] != heading:
            sections.append((heading, []))
        sections[-1][1].append((line, text))
    try:
        for heading, section in sections:
            script_lines, first = [], None
            for line, text in section:
                kind, why = classify(text)
                where = f"README.md:{line}"
                script = localise(text, work)
                if kind == "check":
                    problems = check_only(script, tree)
                    print(f"{where}: checked only ({why}){': ' + '; '.join(problems) if problems else ''}",
                          flush=True)
                    if problems:
                        failed.append(where)
                elif kind == "server":
                    if not start_server(script, line, tree, env, work, servers):
                        failed.append(where)
                else:
                    first = first or where
                    script_lines.append(script)
            if not script_lines:
                continue
            script = "\n".join(script_lines)
            start = time.time()
            try:
                result = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=tree, env=env,
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                        timeout=SECTION_SECONDS, start_new_session=True)
                status, output = result.returncode, result.stdout + result.stderr
            except subprocess.TimeoutExpired as expired:
                status = "timeout"
                output = (expired.stdout or b"").decode(errors="replace") + (expired.stderr or b"").decode(errors="replace")
            ran += 1
            seconds = time.time() - start
            missing = [text for text in re.findall(r'# prints "([^"]+)"', script) if text not in output]
            if status == 0 and missing:
                status = "output without " + ", ".join(repr(m) for m in missing)
            print(f"{first} ({heading}): {'ok' if status == 0 else f'FAILED ({status})'} in {seconds:.1f} s",
                  flush=True)
            if status != 0:
                failed.append(first)
                print("  " + script.replace("\n", "\n  "))
                print(output[-4000:])
    finally:
        for process in servers:
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(10)
            except Exception:
                pass
    print(f"{ran} blocks run, {len(failed)} failed{': ' + ', '.join(failed) if failed else ''}")
    return 1 if failed or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
