#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${ORVAN_BUILD_DIR:-build}"
for b in "$BUILD_DIR"/bench/*_bench; do
  [ -x "$b" ] && "$b" "$@"
done
