#!/usr/bin/env bash
# Installs what is missing, builds, and runs the package's main job against
# the built-in simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only what the run uses: the device API with its listing archive, the
# example client, the driver host with its demo boards' EEPROM images, and
# the explorer. The test command builds the rest in the same build folder.
ORVAN_BUILD_TARGETS="vtpxi_api vtpxi_listing_archive orvan_example orvand orvand_demo_eeproms vant2explorer" \
  bash scripts/build.sh
# The machine-wide data folder (as root; otherwise a note says why not).
bash scripts/setup-data-folder.sh
BUILD_DIR="${ORVAN_BUILD_DIR:-build}"
# What the run makes in the shared data folder stays writable for its group.
umask 002
# The example exits with 2 when the library cannot be loaded or started and
# with 1 when a step of a board failed: either fails the run.
"$BUILD_DIR/examples/orvan_example" "$BUILD_DIR/api/orvan_api/libvtpxi_api.so"
# Then the explorer on the demo system: a window on the display, or without
# one a screenshot and the window's text (scripts/run-explorer.sh).
bash scripts/run-explorer.sh "$BUILD_DIR"
