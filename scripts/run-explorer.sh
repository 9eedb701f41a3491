#!/usr/bin/env bash
# Starts the explorer vant2explorer of a build on the simulated demo system:
# the device API of the build, and as the explorer's temporary folder, where
# the device API looks for its configuration first, the run script's
# configuration folder ${XDG_STATE_HOME:-~/.local/state}/orvan/vant2explorer.
# The folder is kept between runs: the first run copies
# data/demo/vtpxi_api_config.xml into it, "Save Configuration" (menu "Local
# Hardware") writes the edited demo system into its vtpxi_api_config.xml,
# and the next run starts on that file. --fresh starts again from the demo
# configuration (it replaces the folder's file).
#
# With a display ($DISPLAY set) the explorer opens its window there and the
# script ends when the window is closed. Without one it runs under Xvfb with
# its own data root and settings folder: once the window has started, its
# pictures are saved beside the build ("vant2explorer.png", the "Hardware"
# tab, and "vant2explorer-demo.png", the "Demo" tab), their paths and the
# window's text (status, systems, both trees) are printed, and the program is
# ended with SIGTERM as a window manager's close would. A start that fails or
# an exit code other than 0 fails the script.
#
# ORVAN_DEVICE_DIR, when set, is passed on (for example the folder of a
# running orvand, whose boards then form the local system).
# Usage: run-explorer.sh [--fresh] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=no
if [ "${1:-}" = --fresh ]; then
  fresh=yes
  shift
fi
BUILD_DIR=$(cd "${1:-${ORVAN_BUILD_DIR:-build}}" && pwd)
program=$BUILD_DIR/apps/vant2explorer/vant2explorer
library=$BUILD_DIR/api/orvan_api/libvtpxi_api.so
for file in "$program" "$library"; do
  [ -x "$file" ] || [ -f "$file" ] || { echo "run-explorer: $file is missing (build first)" >&2; exit 1; }
done

# The configuration folder: the user's own (the device API takes a
# configuration from its temporary folder only when nobody else may write
# there), holding the configuration and what the explorer writes there
# (every file of it goes into the explorer's report package).
state=${XDG_STATE_HOME:-${HOME:?}/.local/state}/orvan/vant2explorer
mkdir -p "$state"
chmod 700 "$state"
config=$state/vtpxi_api_config.xml
if [ "$fresh" = yes ] || [ ! -f "$config" ]; then
  # Written whole or not at all: a copy beside it, then renamed over it.
  cp data/demo/vtpxi_api_config.xml "$config.new"
  mv -f "$config.new" "$config"
  echo "Configuration: $config (a copy of data/demo/vtpxi_api_config.xml)"
else
  echo "Configuration: $config (as saved; --fresh starts again from data/demo/vtpxi_api_config.xml)"
fi
tmp=${TMPDIR:-/tmp}
export TMPDIR=$state VTPXI_API_LIBRARY=$library

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting vant2explorer on $DISPLAY (close its window to end)"
  exec "$program"
fi

command -v xvfb-run >/dev/null || { echo "run-explorer: no display and no xvfb-run (scripts/install-deps.sh)" >&2; exit 1; }
run=$(mktemp -d "$tmp/vant2explorer_run_XXXXXX")
mkdir -p "$run/documents" "$run/config" "$run/runtime" "$run/display"
chmod 700 "$run/runtime" "$run/display"
export ORVAN_COMMON_DOCUMENTS=$run/documents XDG_CONFIG_HOME=$run/config XDG_RUNTIME_DIR=$run/runtime
export QT_QPA_PLATFORM=xcb
png=$BUILD_DIR/vant2explorer.png
rm -f "$png" "${png%.png}-demo.png" "${png%.png}.txt"
export VANT2EXPLORER_SNAPSHOT=$png
log=$run/documents/Vantelis/vant2explorer/log/vant2explorer.log

echo "Starting vant2explorer under Xvfb (no display)"
set +e
# xvfb-run keeps the display's access cookie (Xauthority) in a folder of
# its own below TMPDIR: that folder lies outside the configuration folder,
# whose every file goes into the explorer's report package, and the
# explorer gets the configuration folder as its TMPDIR again.
TMPDIR=$run/display xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  program=$1 log=$2 limit=300
  export TMPDIR=$3
  "$program" & pid=$!
  # The window has started when initialize has logged its last line and
  # the pictures are written; the program must live until then.
  started=no
  for ((i = 0; i < limit * 5; i++)); do
    kill -0 $pid 2>/dev/null || break
    if grep -q "Main window initialized" "$log" 2>/dev/null && grep -q "Snapshot written" "$log" 2>/dev/null; then
      started=yes
      break
    fi
    sleep 0.2
  done
  if [ "$started" != yes ]; then
    echo "run-explorer: the explorer did not start" >&2
    kill -TERM $pid 2>/dev/null
    wait $pid
    exit 1
  fi
  kill -TERM $pid
  wait $pid
' run-explorer "$program" "$log" "$state" >"$run/output.txt" 2>&1
status=$?
set -e
if [ "$status" != 0 ]; then
  echo "run-explorer: vant2explorer failed (exit code $status)" >&2
  cat "$run/output.txt" >&2
  [ -f "$log" ] && tail -n 20 "$log" >&2
  echo "run-explorer: its files are kept in $run" >&2
  exit 1
fi
echo "Screenshot of the main window: $png"
echo "Screenshot of its \"Demo\" tab: ${png%.png}-demo.png"
cat "${png%.png}.txt"
conf=$run/config/VANTELIS/VANT2Explorer.conf
[ -f "$conf" ] && echo "Settings written at close: $conf"
echo "The explorer's log: $log"
