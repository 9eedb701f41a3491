#!/usr/bin/env bash
# Checks the driver host's unit file with systemd-analyze verify where that
# exists, against the built orvand (the installed path may not exist here).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVAN_BUILD_DIR:-build}"
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "check-unit: systemd-analyze not found, unit file not checked"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e "s|^ExecStart=[^ ]*|ExecStart=$(realpath "$BUILD_DIR/driver/orvand/orvand")|" \
  "$BUILD_DIR/driver/orvand/orvand.service" > "$work/orvand.service"
systemd-analyze verify "$work/orvand.service"
echo "check-unit: orvand.service verified"
