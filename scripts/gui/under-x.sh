#!/usr/bin/env bash
# Runs a command on a screen of its own (xvfb-run, 1280x1024) with a D-Bus
# session of its own and the accessibility bus on it, so that the window
# drives of scripts/gui read and drive Qt windows as a screen reader does.
# The packages come from scripts/install-deps.sh; the command's exit code is
# this script's.
#   scripts/gui/under-x.sh COMMAND [ARG...]
set -u
launcher=/usr/libexec/at-spi-bus-launcher
for tool in xvfb-run dbus-run-session dbus-send xdotool "$launcher"; do
  command -v "$tool" >/dev/null || { echo "under-x: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done
# Qt offers its windows on the accessibility bus only when asked to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb
runtime=$(mktemp -d "${TMPDIR:-/tmp}/under-x.XXXXXX")
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
trap 'rm -rf "$runtime"' EXIT
inside='
  marker=$1; shift
  : >"$marker"
  # The session bus starts the accessibility bus at the first question for
  # its address; it is up once it answers.
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
  done
  "$@"'
# xvfb-run -a takes the first free display number; two starting at once may
# pick the same one, and the loser fails before the command starts: then
# once more.
for attempt in 1 2 3 4 5; do
  marker=$runtime/started
  rm -f "$marker"
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c "$inside" under-x "$marker" "$@"
  status=$?
  [ -e "$marker" ] && exit $status
  sleep "0.$((RANDOM % 9 + 1))"
done
echo "under-x: no X server started" >&2
exit 1
