#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The report package benchmark compares with the zip program.
command -v zip >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq zip
bash scripts/build.sh
BUILD_DIR="${ORVAN_BUILD_DIR:-build}"
for b in "$BUILD_DIR"/bench/*_bench; do
  [ -x "$b" ] && "$b" "$@"
done
