#!/usr/bin/env bash
# Configures and builds the whole tree into ./build (or $ORVAN_BUILD_DIR).
# ORVAN_BUILD_TARGETS, when set, names the targets to build (separated by
# blanks) instead of the whole tree; the arguments go to CMake's configure.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVAN_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${ORVAN_BUILD_TYPE:-RelWithDebInfo}" "$@"
targets=()
if [ -n "${ORVAN_BUILD_TARGETS:-}" ]; then
  read -r -a names <<<"$ORVAN_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
