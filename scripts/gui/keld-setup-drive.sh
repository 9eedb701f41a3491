#!/bin/bash
# The CAN-module plug-in's setup form in the host program over the demo bus,
# driven as a screen reader does; screenshots and accessible trees go to OUT.
# Run under scripts/gui/under-x.sh (Xvfb, D-Bus, AT-SPI).
#   scripts/gui/keld-setup-drive.sh BUILD-DIR OUT-DIR
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
B=$(cd "$1" && pwd); O=$(mkdir -p "$2" && cd "$2" && pwd)
HERE="$ROOT/scripts/gui"
# A data root and temporary folder of its own, empty at each run.
rm -rf "$O/docs" "$O/tmp"; mkdir -p "$O/docs" "$O/tmp"
export ORVAN_PLUGIN_REGISTRY=$O/r.xml ORVAN_COMMON_DOCUMENTS=$O/docs TMPDIR=$O/tmp
"$B/platform/plugins/plugin_register" "$B/plugins/keld3/libKELD3.so" >/dev/null || exit 1
"$B/apps/vantsoft_host/vantsoft_host" --registry "$O/r.xml" --plugin KELD3_D --can-sim "$ROOT/data/keld/demo_bus.xml" \
  --show-setup >"$O/host.txt" 2>&1 &
HOST=$!
A="/usr/bin/python3 $HERE/drive.py vantsoft_host"
# The drive ends at the first step that fails, with a screenshot and the
# accessible tree as they stand then: a later step would act on a window
# left in another state (a menu left open takes the next click) and fail
# for that reason only.
stop() {
  $A wait-app 5 shot "$O/failed.png" dump "$O/failed-tree.txt" >/dev/null
  echo "keld-setup-drive: stopped at the first failed step (failed.png, failed-tree.txt)"
  kill $HOST
  wait $HOST 2>/dev/null
  exit 1
}
# "Ch. Setup": three modules with eight channel rows each; a range from the menu
$A wait-app 30 wait-for "table cell=SN: 200101" 60 sleep 1 dump "$O/tree1.txt" shot "$O/1-chsetup.png" \
  expect "table=Channels" expect-count "table cell=Setup" 24 expect "table cell=SN: 200101" \
  click "+/- 10 V" sleep 1 press "+/- 500 mV" sleep 1 key Escape sleep 1 dump "$O/tree2.txt" shot "$O/2-range.png" \
  expect "table cell=mV (-500 .. 500)" expect "table cell=+/- 500 mV" || stop
# the channel setup of the first thermocouple channel: degrees F, then Ok
/usr/bin/python3 "$HERE/keld_click_cell.py" vantsoft_host Channels "-" || stop
/usr/bin/python3 "$HERE/keld_click_cell.py" vantsoft_host Channels "Setup" || stop
$A wait-app 5 wait-window "Channel Setup" 10 sleep 1 shot "$O/3-dialog.png" dump "$O/tree3.txt" \
  press "Scale to deg. F" sleep 1 shot "$O/4-degf.png" press "Ok" sleep 2 dump "$O/tree4.txt" expect "table cell=°F" \
  press "Config" sleep 2 expect "table=Used modules" expect "table=Unused modules" \
  press "Move to unused modules" sleep 2 shot "$O/5-config.png" dump "$O/tree5.txt" || stop
# dragged back from "Unused modules" to "Used modules"
/usr/bin/python3 "$HERE/keld_drag_cell.py" vantsoft_host 200101 "Used modules" || stop
$A wait-app 5 sleep 2 shot "$O/6-dropped.png" dump "$O/tree6.txt" press "Ch. Setup" sleep 2 shot "$O/7-back.png" \
  dump "$O/tree7.txt" expect "table cell=ID: 5 SN: 200101" || stop
kill $HOST
wait $HOST 2>/dev/null
exit 0
