#!/bin/bash
# The explorer's list of systems with two remote systems, seen as a person
# and as a screen reader sees it. Needs root (network namespaces). The
# explorer runs under Xvfb with the screen reader bus
# (scripts/gui/under-x.sh) in a network namespace of its own,
# whose bridge br0 (192.0.2.1/24) joins two test peers, each in a namespace
# of its own: 192.0.2.2 answers scans (free, simulated, "rack-a", one
# "ORVAN-ENC-6" with two boards); 192.0.2.3 answers none and announces
# itself every second ("far-b"), so it is listed with "Communication
# problem". Writes to OUT: the screenshot "list.png", the list's entries as
# the reader reads them "entries.txt" (scripts/gui/explorer_list_entries.py),
# the accessible tree "tree.txt" and the peers' output.
#   scripts/gui/explorer-peers-drive.sh BUILD-DIR OUT-DIR
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
B=$(cd "$1" && pwd); O=$(mkdir -p "$2" && cd "$2" && pwd)
if [ "${EXPLORER_PEERS_INSIDE:-}" != 1 ]; then
  # Without the right to make network namespaces (not root) there is
  # nothing to drive: exit code 77, which CTest counts as skipped.
  unshare --net true 2>/dev/null || { echo "skipped: network namespaces need root"; exit 77; }
  EXPLORER_PEERS_INSIDE=1 exec unshare --net "$0" "$B" "$O"
fi
PEER=$B/lib/orvanet_api/tests/orvanet_test_peer
BASE=9237
ip link set lo up
ip link add br0 type bridge && ip addr add 192.0.2.1/24 dev br0 && ip link set br0 up || exit 1

answer() {  # ADDRESS NAME: a free simulated system with one six-slot enclosure and two boards
  cat <<DOC
<scenario><answer><![CDATA[<Cmd><NetBase><cmd-version>65793</cmd-version><sw-version>2.5.1</sw-version><net-addr>$1</net-addr><net-mask>255.255.255.0</net-mask><ctrl_port>$BASE</ctrl_port><data_port>$((BASE + 10))</data_port><mode>0</mode></NetBase><Node><board_cnt>2</board_cnt><simulation>1</simulation><enc_cnt>1</enc_cnt><name>$2</name><sync_state>0</sync_state><firmware>0100</firmware><api>2.5.1</api><driver>2.5.1</driver><BoardList><Board><board_name>ORVAN-3120-LV</board_name><board_serial>4101</board_serial><slot_idx>1</slot_idx><enc_idx>0</enc_idx></Board><Board><board_name>ORVAN-3160-CNT</board_name><board_serial>4102</board_serial><slot_idx>2</slot_idx><enc_idx>0</enc_idx></Board></BoardList><EnclosureList><Enclosure><enc_name>ORVAN-ENC-6</enc_name><enc_serial>S-$1</enc_serial><slot_cnt>6</slot_cnt></Enclosure></EnclosureList></Node></Cmd>]]></answer></scenario>
DOC
}
announcement() {  # ADDRESS NAME
  cat <<DOC
<scenario><discovery mode="silent"/><announcement><![CDATA[<Cmd><NetBase><cmd-version>65793</cmd-version><sw-version>2.5.1</sw-version><net-addr>$1</net-addr><net-mask>255.255.255.0</net-mask><ctrl_port>$BASE</ctrl_port><data_port>$((BASE + 10))</data_port><mode>1</mode></NetBase><Node><board_cnt>1</board_cnt><simulation>0</simulation><enc_cnt>0</enc_cnt><name>$2</name><sync_state>0</sync_state><firmware>0100</firmware><api>2.5.1</api><driver>2.5.1</driver><BoardList/><EnclosureList/></Node></Cmd>]]></announcement></scenario>
DOC
}
answer 192.0.2.2 rack-a >"$O/peer-a.xml"
announcement 192.0.2.3 far-b >"$O/peer-b.xml"

# A peer in a namespace of its own: its standard input is a FIFO kept open
# by this shell, its first line lets the namespace's shell go on once the
# veth end is in.
start_peer() {  # INDEX ADDRESS SCENARIO
  local fifo=$O/peer-$1.in
  rm -f "$fifo"; mkfifo "$fifo"
  unshare --net sh -c 'echo up; read go; ip link set lo up && ip addr add '"$2"'/24 dev veth1 && ip link set veth1 up && exec "$@"' \
    peer "$PEER" --scenario "$3" --address "$2" --base-port $BASE <"$fifo" >"$O/peer-$1.txt" 2>&1 &
  local pid=$!
  eval "exec {fd_$1}>\"$fifo\""
  for _ in $(seq 50); do grep -q up "$O/peer-$1.txt" 2>/dev/null && break; sleep 0.1; done
  ip link add "veth$1" type veth peer name veth1 netns "$pid" && ip link set "veth$1" master br0 up || return 1
  local fd; eval "fd=\$fd_$1"
  echo go >&"$fd"
  for _ in $(seq 50); do grep -q ready "$O/peer-$1.txt" && return 0; sleep 0.1; done
  echo "peer $1 did not start" >&2; return 1
}
start_peer a 192.0.2.2 "$O/peer-a.xml" || exit 1
start_peer b 192.0.2.3 "$O/peer-b.xml" || exit 1
( while sleep 1; do echo "announce 192.0.2.1 $((BASE + 2))"; done ) >&"$fd_b" &
ANNOUNCER=$!

run=$O/run; rm -rf "$run"; mkdir -p "$run/tmp" "$run/documents" "$run/config" "$run/runtime"; chmod 700 "$run/runtime"
cp "$ROOT/data/demo/vtpxi_api_config.xml" "$run/tmp/"
export TMPDIR=$run/tmp VTPXI_API_LIBRARY=$B/api/orvan_api/libvtpxi_api.so ORVAN_COMMON_DOCUMENTS=$run/documents \
  XDG_CONFIG_HOME=$run/config
"$ROOT/scripts/gui/under-x.sh" bash -c '
  O=$1 B=$2 ROOT=$3
  "$B/apps/vant2explorer/vant2explorer" >"$O/explorer.txt" 2>&1 & pid=$!
  A="/usr/bin/python3 $ROOT/scripts/gui/drive.py vant2explorer"
  # Both peers listed as the reader reads them: the free simulated system
  # with its enclosure, the silent one with its problem.
  $A wait-app 60 wait-for "list item=rack-a, ORVAN-ENC-6, IP: 192.0.2.2[SIM]" 60 \
    wait-for "list item=far-b, Communication problem, IP: 192.0.2.3" 60 \
    expect "list item=Local System" dump "$O/tree.txt" shot "$O/list.png"; status=$?
  /usr/bin/python3 "$ROOT/scripts/gui/explorer_list_entries.py" 10 >"$O/entries.txt" || status=1
  kill -TERM $pid; wait $pid || status=1
  exit $status
' drive "$O" "$B" "$ROOT"
status=$?
kill "$ANNOUNCER" 2>/dev/null
echo quit >&"$fd_a"; echo quit >&"$fd_b"
wait
cat "$O/entries.txt"
exit $status
