#!/bin/bash
# The acquisition plug-in's setup frame in the host program over the
# product library's simulated demo boards, driven as a screen reader does:
# the 5202-dLV is disabled through its "Enable" menu, the master's (the
# TIMING board's) synchronisation dialog is confirmed with OK, then the
# setup window is closed (by the host after QUIT_MS when the close does not
# take) and the host reports its channel count again. Screenshots,
# accessible trees, the host's output and the device API's call trace go
# to OUT. Run under scripts/gui/under-x.sh (Xvfb, D-Bus, AT-SPI).
#   scripts/gui/orvan-setup-drive.sh BUILD-DIR OUT-DIR [QUIT_MS]
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
B=$(cd "$1" && pwd); O=$(mkdir -p "$2" && cd "$2" && pwd)
QUIT_MS=${3:-180000}
HERE="$ROOT/scripts/gui"
export ORVAN_COMMON_DOCUMENTS=$O/docs TMPDIR=$O/tmp ORVAN_DEVICE_DIR=$O/dev
export ORVAN_NETAPI_PATH=$B/plugins/orvan_daq/libvtpxi_netapi.so
# A data root, temporary and device folder of its own, empty at each run.
rm -rf "$O/docs" "$O/tmp" "$O/dev"
mkdir -p "$O/docs/Vantelis/Orvan" "$O/tmp" "$O/dev"
# Every call into the device API goes to its call trace.
sed 's#<LogLevel>LogOnError</LogLevel>#<LogLevel>LogFuncCalls</LogLevel>#' "$ROOT/data/demo/vtpxi_api_config.xml" \
  >"$O/docs/Vantelis/Orvan/vtpxi_api_config.xml"
TRACE=$O/docs/Vantelis/Orvan/LogFiles/VantOrvan.log
"$B/apps/vantsoft_host/vantsoft_host" --plugin "$B/plugins/orvan_daq/libOrvan.so" --show-setup --info \
  --quit-after "$QUIT_MS" >"$O/host.txt" 2>&1 &
HOST=$!
A="/usr/bin/python3 $HERE/drive.py vantsoft_host"
CLICK="/usr/bin/python3 $HERE/orvan_click_cell.py vantsoft_host Cards"
ok=0
$A wait-app 30 wait-for "table cell=ORVAN-TIMING" 60 sleep 1 dump "$O/tree1.txt" shot "$O/1-frame.png" \
  expect "table=Cards" expect "table cell=ORVAN-3120-LV-6-BNC" expect "table cell=ORVAN-5202-dLV-16-D" \
  expect "table cell=ORVAN-TIMING" || ok=1
# "Advanced Settings" opens on a click with Shift on the device-information
# label; Cancel leaves the options as they were.
xdotool keydown shift
$A wait-app 5 click "Vantelis Orvan device information" || ok=1
xdotool keyup shift
$A wait-app 5 wait-window "Advanced Settings" 10 sleep 1 shot "$O/2-advanced.png" dump "$O/tree2.txt" \
  expect "check box=Enable Log File" expect "check box=Slave Boards internally clocked" \
  expect "label=Stop Order" expect "label=Tag distance" press "Cancel" sleep 1 || ok=1
# The 5202-dLV's "Enable" menu: Disable.
$CLICK ORVAN-5202-dLV-16-D Slot --press Disable || ok=1
$A wait-app 5 sleep 1 shot "$O/3-disabled.png" || ok=1
# The master's synchronisation dialog, confirmed.
$CLICK ORVAN-TIMING "Sync Out" || ok=1
$A wait-app 5 wait-window "Synchronisation Options" 10 sleep 1 shot "$O/4-sync.png" dump "$O/tree4.txt" \
  press "OK" sleep 2 || ok=1
# Where the trace stood when the dialog closed; then the setup is closed.
BEFORE=$(wc -l <"$TRACE" 2>/dev/null || echo 0)
$A close "VANTsoft host" || ok=1
wait $HOST || ok=1
cat "$O/host.txt"
tail -n +"$((BEFORE + 1))" "$TRACE" >"$O/trace-after-ok.txt"
# After the close: the smaller channel count (the 3120-LV's 6 inputs), and
# in the trace the routing of every board: the master (the TIMING board,
# board 6) as master with its timing update, the others as slaves; the
# disabled 5202-dLV (board 2) gets no acquisition update.
sed -n '/^after setup:/,$p' "$O/host.txt" | grep -q "^GetChannelCount: 6$" || { echo "channel count not 6"; ok=1; }
for line in "Set_str, BoardID6/AcqProp, OperationMode, Master, ERR_NONE" \
  "Set_i32, BoardId06, CMD_UPDATE_PARAM_ACQ_TIMING, 0, ERR_NONE"; do
  grep -q "$line" "$O/trace-after-ok.txt" || { echo "not in the trace after OK: $line"; ok=1; }
done
for board in 0 1 2 3 4 5; do
  grep -q "Set_str, BoardID$board/AcqProp, OperationMode, Slave, ERR_NONE" "$O/trace-after-ok.txt" ||
    { echo "board $board is not routed as a slave"; ok=1; }
done
grep -q "BoardId02, CMD_UPDATE_PARAM_ACQ_ALL" "$O/trace-after-ok.txt" && { echo "the disabled board was updated"; ok=1; }
echo "result: $ok"
exit $ok
