#!/usr/bin/env bash
# Compiles every source of the driver core, and of the bridge filter's core,
# as a Linux kernel object with kbuild, against the headers of the running kernel or, when those are not
# installed, Debian's linux-headers package. Nothing is linked or loaded: the
# check only proves that the core needs nothing a kernel lacks (no libc
# beyond copies and fills, no floating point). A probe source that includes
# <stdio.h> must fail the same build, which shows the check has teeth.
#   scripts/kbuild-check.sh [KDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

KDIR="${1:-${ORVAN_KDIR:-}}"
if [ -z "$KDIR" ]; then
  if [ -d "/lib/modules/$(uname -r)/build" ]; then
    KDIR="/lib/modules/$(uname -r)/build"
  else
    KDIR="$(ls -d /usr/src/linux-headers-*-amd64 2>/dev/null | sort -V | tail -n 1 || true)"
  fi
fi
if [ -z "$KDIR" ] || [ ! -f "$KDIR/Makefile" ]; then
  echo "kbuild-check: no kernel headers found (install linux-headers-amd64)" >&2
  exit 1
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cp "$ROOT"/driver/orvan/core/*.c "$ROOT"/driver/orvan/core/*.h "$WORK"/
cp "$ROOT"/driver/orvan/include/*.h "$WORK"/
cp "$ROOT"/driver/orvan/kbuild/orvan_os_types.h "$WORK"/
cat > "$WORK/orvan_driver_version.h" <<'VERSION'
#ifndef ORVAN_DRIVER_VERSION_H
#define ORVAN_DRIVER_VERSION_H
#define ORVAN_DRIVER_VERSION_API "0.0.0.00"
#define ORVAN_DRIVER_VERSION_DESCRIPTION "Vantelis Orvan Driver"
#define ORVAN_DRIVER_VERSION_REVISION "0"
#define ORVAN_DRIVER_VERSION_HASH_SHORT "000000000000"
#define ORVAN_DRIVER_VERSION_PACKAGE "0.0.0"
#endif
VERSION

JOBS="$(nproc)"
# Compiles every source of a folder as kernel objects of one module (not
# linked) and checks that each object was made.
#   compile_folder FOLDER MODULE WHAT
compile_folder() {
  local folder="$1" module="$2" what="$3" objects=() src object start end
  for src in "$folder"/*.c; do
    objects+=("$(basename "${src%.c}").o")
  done
  {
    echo "# $what, compiled as kernel objects (not linked)."
    echo "ccflags-y := -I\$(src) -Werror"
    echo "obj-m := $module.o"
    echo "$module-y := ${objects[*]}"
  } > "$folder/Kbuild"
  echo "kbuild-check: ${#objects[@]} sources of $what against $KDIR"
  start=$(date +%s)
  make -s -C "$KDIR" M="$folder" -j "$JOBS" "${objects[@]}"
  end=$(date +%s)
  for object in "${objects[@]}"; do
    if [ ! -f "$folder/$object" ]; then
      echo "kbuild-check: $object was not built" >&2
      exit 1
    fi
  done
  echo "kbuild-check: ${#objects[@]} objects compiled in $((end - start)) s"
}

compile_folder "$WORK" orvan_core_check "the driver core"

# The bridge filter's core, in a folder of its own with its own
# encf_os_types.h.
FILTER="$WORK/bridge_filter"
mkdir -p "$FILTER"
cp "$ROOT"/driver/bridge_filter/core/*.c "$ROOT"/driver/bridge_filter/core/*.h "$FILTER"/
cp "$ROOT"/driver/bridge_filter/include/*.h "$FILTER"/
cp "$ROOT"/driver/bridge_filter/kbuild/encf_os_types.h "$FILTER"/
compile_folder "$FILTER" encf_core_check "the bridge filter core"

# The probes: a core source that includes <stdio.h>, or that computes in
# floating point, does not compile.
printf '#include <stdio.h>\n#include "orvan_log.h"\nint orvan_probe(void) { return 0; }\n' > "$WORK/stdio_probe.c"
printf '#include "orvan_log.h"\nint orvan_probe(int x) { double d = x; return (int)(d * 0.5); }\n' > "$WORK/float_probe.c"
for probe in stdio_probe float_probe; do
  if make -s -C "$KDIR" M="$WORK" "$probe.o" >"$WORK/$probe.log" 2>&1; then
    echo "kbuild-check: $probe compiled: the check is broken" >&2
    exit 1
  fi
  grep -m1 "error" "$WORK/$probe.log" | sed "s|$WORK/||; s/^/kbuild-check: $probe refused as expected: /"
done
