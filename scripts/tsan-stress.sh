#!/usr/bin/env bash
# Runs the concurrency stress (bb_concurrency_stress_test: sixteen threads
# on two boards, the API lock's order and sixteen readers beside two writers
# on the demo boards, which prints the longest call of a reader) under
# ThreadSanitizer: a build of its own (-DORVAN_SANITIZE=thread) in
# ./build-tsan (or $ORVAN_TSAN_BUILD_DIR), of only what the stress needs.
# Then the unit case that races the polls of a real board (driver path,
# recording transport) against a virtual-board run, ten times, and the
# board driver's runs of both board models on real threads, ten times.
#
#   scripts/tsan-stress.sh [seconds]      default 10
#
# Exits non-zero when the stress fails or ThreadSanitizer reports a race
# or a lock-order problem. The reports of Boost.Regex's block cache are left
# out (scripts/tsan.supp). scripts/test-tsan.sh builds the whole of the same
# tree; run after it, this builds nothing more.
set -euo pipefail
cd "$(dirname "$0")/.."

STRESS_SECONDS="${1:-10}"
BUILD_DIR="${ORVAN_TSAN_BUILD_DIR:-build-tsan}"

bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_SANITIZE=thread \
  -DORVAN_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" -j "$(nproc)" --target bb_concurrency_stress_test top_level_api_tests driver_tests

LOG="$BUILD_DIR/tsan-stress.log"
OPTIONS="suppressions=$PWD/scripts/tsan.supp halt_on_error=0 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
rc=0
# Each case of the stress program in a process of its own (its main starts
# them one after the other).
ORVAN_STRESS_SECONDS="$STRESS_SECONDS" TSAN_OPTIONS="$OPTIONS" \
  "$BUILD_DIR/api/orvan_api/bb_concurrency_stress_test" > "$LOG" 2>&1 || rc=$?
TSAN_OPTIONS="$OPTIONS" "$BUILD_DIR/api/orvan_api/unit_tests/top_level_api_tests" \
  --gtest_filter='VirtualRunTest.PollsOfARealBoardReachTheDriverWhileARunStarts' --gtest_repeat=10 \
  >> "$LOG" 2>&1 || rc=$?
TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}" \
  "$BUILD_DIR/driver/driver_tests" --gtest_filter='*BoardRunThreaded*' --gtest_repeat=10 \
  >> "$LOG" 2>&1 || rc=$?
cat "$LOG"
reports="$(grep -c '^WARNING: ThreadSanitizer' "$LOG" || true)"
echo "tsan-stress: ${STRESS_SECONDS}s, exit $rc, ThreadSanitizer reports: $reports"
if [ "$rc" -ne 0 ] || [ "$reports" -ne 0 ]; then
  exit 1
fi
