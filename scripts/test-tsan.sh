#!/usr/bin/env bash
# Builds the whole tree with ThreadSanitizer (-DORVAN_SANITIZE=thread) in
# ./build-tsan (or $ORVAN_TSAN_BUILD_DIR, the tree scripts/tsan-stress.sh
# uses too) and runs every test there, as many at once as there are
# processors. A data race or a lock-order problem fails the test that shows
# it (ThreadSanitizer ends a process that reported with exit code 66).
# scripts/tsan.supp holds the only reports left out: those of Boost.Regex's
# block cache (see there).
#
#   scripts/test-tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVAN_TSAN_BUILD_DIR:-build-tsan}"

source scripts/step-times.sh
bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_SANITIZE=thread \
  -DORVAN_BUILD_BENCH=OFF
timed "build ($BUILD_DIR)" cmake --build "$BUILD_DIR" -j "$(nproc)"

export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp halt_on_error=0 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
timed "tests ($BUILD_DIR)" ctest --test-dir "$BUILD_DIR" -j "$(nproc)" --output-on-failure --timeout 600
slowest_tests "$BUILD_DIR"
