#!/usr/bin/env bash
# The real program under Xvfb on the demo configuration: started with an
# empty common documents folder (and again with a plain file named "log" in
# place of the log folder), its window maps; SIGTERM ends it with exit code
# 0; the log holds the start and end lines, or there is no log file at all.
# Without the device API library the "Error" message maps and the program
# ends with exit code 2. As root, another user (uid 65534, a member of the
# shared documents folder's group) puts a link at the log's name: the
# program runs and the link's target stays as it was (the case is left out
# with a note when not root).
# Usage: program_test.sh <vant2explorer> <libvtpxi_api.so> <demo configuration>
set -u
program=$1
library=$2
demo_config=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/explorer_program_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL ($case): $*" >&2; failures=$((failures + 1)); }

for case in empty blocked nolibrary linked; do
  root=$scratch/$case
  if [ "$case" = linked ] && [ "$(id -u)" != 0 ]; then
    echo "note: the linked case needs root (setpriv to uid 65534); left out"
    continue
  fi
  mkdir -p "$root/documents" "$root/tmp" "$root/dev"
  cp "$demo_config" "$root/tmp/vtpxi_api_config.xml"
  use_library=$library title=VANT2Explorer expected_exit=0
  if [ "$case" = nolibrary ]; then
    use_library=$root/missing/libvtpxi_api.so title=Error expected_exit=2
  fi
  log_dir=$root/documents/Vantelis/vant2explorer/log
  if [ "$case" = blocked ]; then
    mkdir -p "$(dirname "$log_dir")"
    echo "not a folder" >"$log_dir"
  fi
  if [ "$case" = linked ]; then
    chmod 0755 "$scratch" "$root"
    chgrp 61234 "$root/documents" && chmod 3775 "$root/documents"
    echo keep >"$root/victim.log" && chmod 0600 "$root/victim.log"
    setpriv --reuid=65534 --regid=65534 --groups=61234 sh -c \
      "mkdir -p '$log_dir' && ln -s '$root/victim.log' '$log_dir/vant2explorer.log'" || fail "cannot plant the link"
  fi
  out=$root/run.txt
  ORVAN_COMMON_DOCUMENTS=$root/documents TMPDIR=$root/tmp XDG_CONFIG_HOME=$root/config \
  VTPXI_API_LIBRARY=$use_library ORVAN_DEVICE_DIR=$root/dev WINDOW_TITLE=$title \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" & pid=$!
    mapped=no
    # Wait for the window to map, however long the start takes, while the
    # program lives.
    while kill -0 $pid 2>/dev/null; do
      # Qt also makes an unmapped 1x1 window of that name: any one counts.
      for id in $(xwininfo -root -tree 2>/dev/null | grep "\"$WINDOW_TITLE\"" | awk "{print \$1}"); do
        if xwininfo -id "$id" | grep -q "Map State: IsViewable"; then mapped=yes; fi
      done
      [ "$mapped" = yes ] && break
      sleep 0.2
    done
    echo "mapped=$mapped"
    kill -TERM $pid
    wait $pid
    echo "exit=$?"
  ' run "$program" >"$out" 2>"$root/stderr.txt"
  grep -q '^mapped=yes$' "$out" || fail "the window did not map: $(cat "$out" "$root/stderr.txt")"
  grep -q "^exit=$expected_exit\$" "$out" || fail "exit code: $(cat "$out")"
  if [ "$case" = nolibrary ]; then
    :
  elif [ "$case" = linked ]; then
    [ "$(cat "$root/victim.log")" = keep ] || fail "the log was written through another user's link"
  elif [ "$case" = empty ]; then
    log=$log_dir/vant2explorer.log
    if [ -f "$log" ]; then
      grep -q 'VANT2EXPLORER \[INFO\] VANT2Explorer started' "$log" || fail "no start line in the log"
      grep -q 'VANT2EXPLORER \[INFO\] Close requested by a signal' "$log" || fail "no close line in the log"
      grep -q 'VANT2EXPLORER \[INFO\] VANT2Explorer ended with exit code 0' "$log" || fail "no end line in the log"
    else
      fail "no log file at $log"
    fi
  else
    [ -f "$log_dir" ] && [ "$(cat "$log_dir")" = "not a folder" ] || fail "the file in the log folder's place changed"
  fi
done
[ "$failures" = 0 ] && echo "program test passed"
exit "$failures"
