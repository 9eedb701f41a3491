#!/usr/bin/env python3
"""Runs the commands of the README's `sh` blocks on the demo data, as a
reader would type them, and fails when one of them fails.

Usage: readme-commands.py [--list] SOURCE-DIR BUILD-DIR WORK-DIR

The `sh` blocks under one heading are what a reader types into one
terminal: they run as one shell script (bash -euo pipefail), in the order
they stand, in a folder of their own that holds the tree's top-level entries
(build/ is BUILD-DIR), with a private home, temporary folder and data root
and no display; the caller's own ORVAN_*, VTPXI_* and XDG_* variables are
left out, so that a command finds only what the README sets. The sections
run in the README's order:
  - a block that installs, builds, runs a whole suite, a window drive or a
    benchmark, changes the system (sudo, groupadd, usermod) or reads the
    installed tree is only checked for its shell syntax and that the
    programs it names under build/ exist;
  - a block whose last command starts a server (the driver host, the test
    peer, the data client and node: a terminal of its own for the reader,
    the block's earlier commands its set-up there) is started before the
    section's other blocks and left running, once it prints that it
    serves, until the section's blocks have run;
  - a command that runs until it is interrupted runs for a few seconds and
    is then interrupted (SIGINT); it passes when it ran until then or ended
    with 0.
Each terminal (a section, a server's block) must export a variable of
EXPORTED before a command of it reads that variable: a new terminal has
none of them set. A command's comment `# prints "TEXT"` is checked too:
the section's output (a server's: its own) must hold TEXT.
The component READMEs (every other README.md of the tree) are not run: each
`build/` path of their `sh` blocks (a `*` in it as a file pattern) must
exist in BUILD-DIR.
The driver host's folder "/run/orvan" becomes one below WORK-DIR and its
group "orvan" the caller's own group. Run as root, everything runs in a
network namespace of its own, so that the test peer's and the explorer's
ports meet nobody else's.
--list prints the blocks with what would be done with each."""
import glob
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
    (r"^(sudo|groupadd|usermod)\b", "changes the system"),
    (r"^scripts/gui/under-x\.sh\b", "runs a window drive (the tests gui_drive.*)"),
    (r"^build/bench/", "runs a benchmark"),
    (r"^PKG_CONFIG_PATH=/opt/orvan\b", "reads the installed tree"),
]
# Servers: the pattern of the command and what it prints once it serves.
SERVERS = [
    (r"^build/driver/orvand/orvand\b", r"^ready\b"),
    (r"^build/lib/orvanet_api/tests/orvanet_test_peer\b", r"^ready\b"),
    (r"^build/examples/orvanet_cli/orvanet_cli data-node\b", r"^listening on "),
    (r"^build/examples/orvanet_cli/orvanet_cli data-client\b", r"^data client: connections at "),
]
# Commands that run until they are interrupted, and how long they run here.
UNTIL_INTERRUPTED = r"\bwatch-addresses\b"
INTERRUPT_AFTER_SECONDS = 3
# The variables a command may read only after its terminal exported them.
EXPORTED = ("TMPDIR", "ORVAN_COMMON_DOCUMENTS", "ORVAN_DEVICE_DIR", "ORVAN_PLUGIN_REGISTRY", "VTPXI_API_LIBRARY")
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


def server_ready(command):
    """What the server command prints once it serves, or None for a command
    that is no server."""
    for pattern, ready in SERVERS:
        if re.search(pattern, command):
            return ready
    return None


def classify(text):
    for command in commands(text):
        for pattern, why in CHECK_ONLY:
            if re.search(pattern, command):
                return "check", why
    if commands(text) and server_ready(commands(text)[-1]):
        return "server", "a server in a terminal of its own, kept running for the section's blocks"
    return "run", ""


def unexported(text):
    """The variables of EXPORTED that a command of the terminal's script
    reads before the terminal exports them, with the command."""
    exported, found = set(), []
    for command in commands(text):
        # VAR=value words before a command set VAR for that command alone.
        prefix = re.match(r"^(?:\w+=\S+\s+)+", command)
        given = set(re.findall(r"(\w+)=", prefix.group(0))) if prefix else set()
        for name in EXPORTED:
            if name not in exported and name not in given and re.search(r"\$\{?" + name + r"\b", command):
                found.append((name, command))
        if re.match(r"^export\s", command):
            exported |= set(re.findall(r"(?:^|\s)(\w+)=", command))
    return found


def interruptible(text):
    """The script with each command that runs until it is interrupted run
    for a few seconds and then interrupted."""
    lines = []
    for line in text.splitlines():
        stripped = line.strip()
        if re.search(UNTIL_INTERRUPTED, stripped) and not stripped.startswith("#"):
            command = re.sub(r"\s+#.*$", "", stripped)
            line = f"timeout -s INT {INTERRUPT_AFTER_SECONDS} {command} || [ $? -eq 124 ]"
        lines.append(line)
    return "\n".join(lines)


def localise(text, work):
    group = subprocess.run(["id", "-gn"], capture_output=True, text=True, check=True).stdout.strip()
    text = text.replace("/run/orvan", os.path.join(work, "orvan-run"))
    return re.sub(r"--group orvan\b", f"--group {group}", text)


def sanitized(build):
    """Whether the build folder was configured with a sanitizer."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
            return any(re.match(r"ORVAN_SANITIZE:\w+=\S", line) for line in cache)
    except OSError:
        return False


def missing_paths(text, tree):
    """The build/ paths of the text that the tree lacks; a path with a `*`
    is a file pattern that must match something."""
    problems = []
    # A tree configured without benchmarks (the sanitizer trees) has no
    # build/bench to look in.
    benchmarks = os.path.isdir(os.path.join(tree, "build", "bench"))
    for path in dict.fromkeys(re.findall(r"(?<![\w/])(build/[\w./*-]*[\w*])", text)):
        if path.startswith("build/bench/") and not benchmarks:
            continue
        where = os.path.join(tree, path)
        if not (glob.glob(where) if "*" in path else os.path.exists(where)):
            problems.append(f"{path} does not exist")
    return problems


def check_only(text, tree):
    problems = []
    syntax = subprocess.run(["bash", "-n", "-c", text], capture_output=True, text=True)
    if syntax.returncode != 0:
        problems.append(syntax.stderr.strip())
    return problems + missing_paths(text, tree)


def component_readmes(source):
    """The README.md files of the tree below its top (build folders and
    .git left out), in path order."""
    found = []
    for root, folders, files in os.walk(source):
        folders[:] = sorted(f for f in folders if f != ".git" and not f.startswith("build"))
        if root != source and "README.md" in files:
            found.append(os.path.join(root, "README.md"))
    return found


def check_component_paths(source, tree):
    """Where a component README's `sh` block names a build/ path that the
    tree lacks, with what it lacks."""
    failed = []
    for readme in component_readmes(source):
        name = os.path.relpath(readme, source)
        with open(readme, encoding="utf-8") as f:
            for line, _, text in blocks(f.read()):
                problems = missing_paths(text, tree)
                if problems:
                    print(f"{name}:{line}: {'; '.join(problems)}", flush=True)
                    failed.append(f"{name}:{line}")
    return failed


def start_server(script, line, tree, env, work, servers):
    """Starts the block in the background, its last command (the server) in
    place of the shell; whether the server said within a minute that it
    serves."""
    setup = commands(script)[:-1]
    server = commands(script)[-1]
    log = os.path.join(work, f"server-{line}.txt")
    with open(log, "w") as output:
        process = subprocess.Popen(["bash", "-euo", "pipefail", "-c", "\n".join(setup + ["exec " + server])],
                                   cwd=tree, env=env, stdin=subprocess.PIPE, stdout=output,
                                   stderr=subprocess.STDOUT, start_new_session=True)
    servers.append((line, process, log, re.findall(r'# prints "([^"]+)"', script)))
    end = time.time() + 60
    ready = False
    while time.time() < end and process.poll() is None:
        if re.search(server_ready(server), read(log), re.M):
            ready = True
            break
        time.sleep(0.2)
    print(f"README.md:{line}: server {'ready' if ready else 'did NOT start'}", flush=True)
    if not ready:
        print(read(log))
    return ready


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def stop_servers(servers, failed):
    """Ends the section's servers once each printed what its block says it
    prints (at most ten seconds each); a server that did not fails."""
    for line, process, log, expected in servers:
        end = time.time() + 10
        while True:
            output = read(log)
            missing = [text for text in expected if text not in output]
            if not missing or time.time() >= end or process.poll() is not None:
                break
            time.sleep(0.2)
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(10)
        except Exception:
            pass
        output = read(log)
        missing = [text for text in expected if text not in output]
        if missing:
            print(f"README.md:{line}: server FAILED: output without {', '.join(repr(m) for m in missing)}")
            print(output[-4000:])
            failed.append(f"README.md:{line}")
    servers.clear()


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
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")
           and not k.startswith(("ORVAN_", "VTPXI_", "XDG_"))}
    env.update(HOME=os.path.join(work, "home"), TMPDIR=os.path.join(work, "tmp"),
               ORVAN_COMMON_DOCUMENTS=os.path.join(work, "docs"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               PWD=tree)
    if sanitized(build):
        # A sanitizer's dlopen interceptor loads on its own behalf, so a
        # program of that tree that loads the device API by its name does not
        # search its own RUNPATH: the folder is given as a plain build's
        # RUNPATH gives it.
        api = os.path.join(build, "api", "orvan_api")
        env["LD_LIBRARY_PATH"] = api + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")

    servers, failed, ran = [], [], 0
    failed += check_component_paths(source, tree)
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
                    for name, command in unexported(script):
                        print(f"{where}: FAILED: ${name} read before its terminal exports it: {command}")
                        failed.append(where)
                    if not start_server(script, line, tree, env, work, servers):
                        failed.append(where)
                else:
                    first = first or where
                    script_lines.append(script)
            if not script_lines:
                stop_servers(servers, failed)
                continue
            script = "\n".join(script_lines)
            for name, command in unexported(script):
                print(f"{first} ({heading}): FAILED: ${name} read before this terminal exports it: {command}")
                failed.append(first)
            script = interruptible(script)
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
            stop_servers(servers, failed)
    finally:
        for _, process, _, _ in servers:
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(10)
            except Exception:
                pass
    failed = list(dict.fromkeys(failed))
    print(f"{ran} blocks run, {len(failed)} failed{': ' + ', '.join(failed) if failed else ''}")
    return 1 if failed or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
