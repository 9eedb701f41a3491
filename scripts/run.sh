#!/usr/bin/env bash
# Installs what is missing, builds, and runs the package's main job against
# the built-in simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${ORVAN_BUILD_DIR:-build}"
"$BUILD_DIR/examples/orvan_example" "$BUILD_DIR/api/orvan_api/libvtpxi_api.so"
