#!/bin/bash
# The run script's explorer keeps what "Save Configuration" saved: started
# through scripts/run-explorer.sh --fresh on this screen, the window is
# driven as a screen reader does (the "Demo" tab, the CAN board's slot,
# "Remove", then "Save Configuration" of the menu "Local Hardware") and
# closed; the next start of the run script, without a display, shows that
# slot empty, and one with --fresh shows the demo system again. The run
# script's configuration folder lies below a home of its own in OUT, with
# the screenshots, the accessible tree and each run's output. Run under
# scripts/gui/under-x.sh (Xvfb, D-Bus, AT-SPI).
#   scripts/gui/explorer-save-drive.sh BUILD-DIR OUT-DIR
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
B=$(cd "$1" && pwd); O=$(mkdir -p "$2" && cd "$2" && pwd)
rm -rf "$O/home" "$O/tmp" "$O/docs" "$O/config"
mkdir -p "$O/home" "$O/tmp" "$O/docs" "$O/config"
unset XDG_STATE_HOME
# With a display the run script keeps the caller's data root and settings:
# here folders of the drive's own.
export HOME=$O/home TMPDIR=$O/tmp ORVAN_COMMON_DOCUMENTS=$O/docs XDG_CONFIG_HOME=$O/config
CAN="Slot 9:   ORVAN-CAN-4"
EMPTY="Slot 9:   Empty"
A="/usr/bin/python3 $ROOT/scripts/gui/drive.py vant2explorer"
ok=0

bash "$ROOT/scripts/run-explorer.sh" --fresh "$B" >"$O/run-window.txt" 2>&1 &
RUN=$!
$A wait-app 60 wait-for "*=Local system is in demo mode." 120 click "Demo" wait-for "*=$CAN" 30 click "$CAN" \
  press "Remove" wait-for "*=$EMPTY" 30 shot "$O/1-removed.png" press "Local Hardware" press "Save Configuration" \
  wait-for "*=API configuration saved." 30 dump "$O/tree.txt" shot "$O/2-saved.png" close "VANT2Explorer" || ok=1
wait $RUN || { echo "the run with the window failed"; ok=1; }
cat "$O/run-window.txt"

# The next start, without a display: the saved demo system.
DISPLAY= bash "$ROOT/scripts/run-explorer.sh" "$B" >"$O/run-next.txt" 2>&1 || { echo "the next run failed"; ok=1; }
cat "$O/run-next.txt"
grep -qF "$EMPTY" "$O/run-next.txt" || { echo "the next start does not show the saved demo system"; ok=1; }
grep -qF "$CAN" "$O/run-next.txt" && { echo "the next start shows the removed board"; ok=1; }
# --fresh: the demo configuration again.
DISPLAY= bash "$ROOT/scripts/run-explorer.sh" --fresh "$B" >"$O/run-fresh.txt" 2>&1 || { echo "the fresh run failed"; ok=1; }
grep -qF "$CAN" "$O/run-fresh.txt" || { echo "--fresh does not start from the demo configuration"; ok=1; }
echo "result: $ok"
exit $ok
