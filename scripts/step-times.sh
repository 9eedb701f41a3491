# Sourced by the build and test scripts: where a step's time goes. Each
# line is printed and, when ORVAN_STEP_NOTES names a file (.ci/run sets it),
# kept there for the run's summary.

# note TEXT...: one such line.
note() {
  echo "$*"
  if [ -n "${ORVAN_STEP_NOTES:-}" ]; then echo "$*" >>"$ORVAN_STEP_NOTES"; fi
}

# timed LABEL COMMAND...: runs the command and notes its time under LABEL.
timed() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  note "$(printf '  %5d s  %s' $((SECONDS - start)) "$label")"
}

# slowest_tests BUILD_DIR [N]: notes the N (default 5) tests of the last
# ctest run in BUILD_DIR that took longest.
slowest_tests() {
  local costs=$1/Testing/Temporary/CTestCostData.txt
  [ -f "$costs" ] || return 0
  local slowest
  # awk reads to the end: a reader that stops early (head) would end sort
  # with SIGPIPE, and under pipefail the calling script with it.
  slowest=$(sed '/^---$/,$d' "$costs" | sort -k3 -g -r | awk -v n="${2:-5}" 'NR <= n')
  while read -r name _ seconds; do
    [ -n "$name" ] && note "$(printf '         %5.0f s  test %s' "$seconds" "$name")"
  done <<<"$slowest"
  return 0
}
