#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/step-times.sh
bash scripts/install-deps.sh
BUILD_DIR="${ORVAN_BUILD_DIR:-build}"
timed "build ($BUILD_DIR)" bash scripts/build.sh
timed "tests ($BUILD_DIR)" ctest --test-dir "$BUILD_DIR" -j "$(nproc)" --output-on-failure --timeout 600
slowest_tests "$BUILD_DIR"
