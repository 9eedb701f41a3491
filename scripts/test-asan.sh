#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# (-DORVAN_SANITIZE=address,undefined) in ./build-asan (or
# $ORVAN_ASAN_BUILD_DIR) and runs every test there, as many at once as there
# are processors. A read of freed memory, an overflow, a leak (LeakSanitizer
# at the end of each test process) or undefined behaviour fails the test
# that shows it.
#
#   scripts/test-asan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVAN_ASAN_BUILD_DIR:-build-asan}"

source scripts/step-times.sh
bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_SANITIZE=address,undefined \
  -DORVAN_BUILD_BENCH=OFF
timed "build ($BUILD_DIR)" cmake --build "$BUILD_DIR" -j "$(nproc)"

# Undefined behaviour ends the process with a report instead of going on.
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
# scripts/lsan.supp holds the only leaks left out: those inside system
# libraries that Qt loads (see there).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
timed "tests ($BUILD_DIR)" ctest --test-dir "$BUILD_DIR" -j "$(nproc)" --output-on-failure --timeout 600
slowest_tests "$BUILD_DIR"
