#!/usr/bin/env bash
# Installs the Debian packages the package needs to build and test.
# Idempotent: asks apt only when something is missing.
set -euo pipefail

# build: cmake, ninja, the C and C++ compilers, ccache when present;
# git for the build information; libraries the build finds (pugixml, boost
# headers, Boost.Regex, Boost.Program_options for the bridge updater,
# Boost.Thread, Boost.Log and Boost.Stacktrace for the support library and
# the crash reporter, libzip,
# GoogleTest/GoogleMock, Google Benchmark); tools the tests call:
# nm (binutils) for the export check, pkg-config for the install test,
# clang for the check of the control-request packets built without
# optimisation.
PACKAGES=(
  cmake ninja-build gcc g++ ccache git
  libpugixml-dev libboost-dev libboost-regex-dev libzip-dev
  libboost-program-options-dev
  libboost-thread-dev libboost-log-dev libboost-stacktrace-dev
  libboost-date-time-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils pkg-config clang
)

# python3 for scripts/top-layer-graph.py (the top layer's folder graph and
# the test that checks it against the folders' lists)
PACKAGES+=(python3)
# the support library's network tests make private network namespaces
# with dummy and veth interfaces through ip(8)
PACKAGES+=(iproute2)
# the test peer's second namespace is made with unshare(1)
PACKAGES+=(util-linux)
# the driver host's test of the device API's turn on the boards traces a
# client's system calls with strace(1)
PACKAGES+=(strace)
# --- Qt 6 Widgets (the host program, the plug-ins' setup windows), Qt Test,
# the X platform plug-in and Xvfb with xauth for real windows on a machine
# without a display, and the fonts the windows' tests are laid out with:
# fonts-liberation (metric-compatible faces of the common families) and
# fonts-dejavu-core, fontconfig's sans-serif default, which the families
# that neither holds (the plug-ins' "Tahoma") resolve to; with
# fonts-liberation alone they would fall to its monospaced face.
PACKAGES+=(qt6-base-dev qt6-qpa-plugins xvfb xauth fonts-liberation fonts-dejavu-core)
# the explorer: uic and rcc of its forms and pictures (qt6-base-dev-tools),
# and xwininfo (x11-utils), with which its program test sees the window map
PACKAGES+=(qt6-base-dev-tools x11-utils)
# --- end of Qt 6
# --- window drives (scripts/gui): a D-Bus session (dbus-daemon's
# dbus-run-session) with the accessibility bus (at-spi2-core), through which
# the drives read the windows as a screen reader does (python3-pyatspi with
# gir1.2-atspi-2.0), move the mouse and press keys (xdotool) and take
# screenshots (python3-xlib); python3-gi runs the bus's event loop.
PACKAGES+=(dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi xdotool python3-xlib)
# --- end of window drives
# --- CAN database reader: the CAN-module plug-in's DBC export is read back
# by canmatrix under the system's python3 in its tests.
PACKAGES+=(python3 python3-canmatrix)
# --- end of CAN database reader

# --- decimal-comma locale (1/2): the locales package ---------------------
PACKAGES+=(locales)
# --- end of decimal-comma locale (1/2) ------------------------------------
# --- fuzzing: with --fuzz (scripts/fuzz.sh passes it) also clang's libFuzzer
# and sanitizer runtimes; the normal build does not need them.
WANT_FUZZ=0
WANT_KBUILD=0
for arg in "$@"; do
  case "$arg" in
    --fuzz) WANT_FUZZ=1 ;;
    --kbuild) WANT_KBUILD=1 ;;
  esac
done
if [ "$WANT_FUZZ" = 1 ]; then
  PACKAGES+=(libclang-rt-14-dev)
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

# --- decimal-comma locale (2/2): de_DE.UTF-8 -------------------------------
# The number parsers are tested under a locale whose decimal point is a
# comma. The locale is enabled in /etc/locale.gen and generated, as root,
# only when it is not there yet.
installed_locales="$(locale -a 2>/dev/null || true)"
if ! grep -qix 'de_DE\.utf-\?8' <<<"$installed_locales"; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  if grep -qx '# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
  elif ! grep -qx 'de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
# --- end of decimal-comma locale (2/2) ------------------------------------

# --- kernel headers: with --kbuild (.ci/run passes it) the headers that
# scripts/kbuild-check.sh compiles the driver core against: those of the
# running kernel when Debian has them, else Debian 12's linux-headers-amd64.
if [ "$WANT_KBUILD" = 1 ]; then
  if [ ! -d "/lib/modules/$(uname -r)/build" ] && ! ls -d /usr/src/linux-headers-*-amd64 >/dev/null 2>&1; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    headers="linux-headers-amd64"
    if apt-cache show "linux-headers-$(uname -r)" >/dev/null 2>&1; then
      headers="linux-headers-$(uname -r)"
    fi
    $SUDO apt-get install -y --no-install-recommends "$headers"
  fi
fi
# --- end of kernel headers
