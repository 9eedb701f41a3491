#!/usr/bin/env bash
# scripts/run-explorer.sh as a user runs it without a display (under Xvfb),
# with the report package made of the explorer's configuration folder while
# the window is up, as "Collect data" makes it: the package holds the
# configuration and nothing of the display (no "Xauthority", nothing of
# xvfb-run's folder).
# Usage: run_explorer_package_test.sh <vant2explorer> <libvtpxi_api.so> <explorer_report_package> <source dir>
set -u
program=$1
library=$2
packer=$3
source_dir=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/explorer_run_package_XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A build folder whose explorer is the real one, started by a wrapper that
# packs the explorer's TMPDIR once its window has started.
build=$scratch/build
mkdir -p "$build/apps/vant2explorer" "$build/api/orvan_api"
ln -s "$library" "$build/api/orvan_api/libvtpxi_api.so"
package=$scratch/package.zip
cat >"$build/apps/vant2explorer/vant2explorer" <<WRAPPER
#!/usr/bin/env bash
"$program" & pid=\$!
trap 'kill -TERM \$pid' TERM
log=\$ORVAN_COMMON_DOCUMENTS/Vantelis/vant2explorer/log/vant2explorer.log
until grep -q "Main window initialized" "\$log" 2>/dev/null; do
  kill -0 \$pid 2>/dev/null || exit 1
  sleep 0.2
done
"$packer" "\$TMPDIR" "$package" >"$package.list" 2>"$package.err"
wait \$pid
status=\$?
kill -0 \$pid 2>/dev/null && { wait \$pid; status=\$?; }
exit \$status
WRAPPER
chmod +x "$build/apps/vant2explorer/vant2explorer"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
output=$scratch/run.txt
# The run script's configuration folder lies below the scratch folder too.
(unset DISPLAY; TMPDIR=$scratch XDG_STATE_HOME=$scratch/state bash "$source_dir/scripts/run-explorer.sh" "$build") \
  >"$output" 2>&1 ||
  fail "run-explorer.sh failed: $(cat "$output")"
if [ ! -s "$package.list" ]; then
  fail "no package was made: $(cat "$package.err" 2>/dev/null)"
else
  grep -qx "vtpxi_api_config.xml" "$package.list" || fail "the configuration is not in the package: $(cat "$package.list")"
  if grep -Eq "Xauthority|xvfb-run" "$package.list"; then
    fail "the package holds the display's files: $(grep -E "Xauthority|xvfb-run" "$package.list")"
  fi
fi
[ "$failures" = 0 ] && echo "run script package test passed"
exit "$failures"
