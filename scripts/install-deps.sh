#!/usr/bin/env bash
# Installs the Debian packages the package needs to build and test.
# Idempotent: asks apt only when something is missing.
set -euo pipefail

# build: cmake, ninja, the C and C++ compilers, ccache when present;
# git for the build information; libraries the build finds (pugixml, boost
# headers, GoogleTest/GoogleMock, Google Benchmark); tools the tests call:
# nm (binutils) for the export check, pkg-config for the install test.
PACKAGES=(
  cmake ninja-build gcc g++ ccache git
  libpugixml-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils pkg-config
)

# --- fuzzing: with --fuzz (scripts/fuzz.sh passes it) also clang with
# libFuzzer and its sanitizer runtimes; the normal build does not need them.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi
# --- end of fuzzing

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
