#!/usr/bin/env bash
# Makes the machine-wide data folder of the device API (default
# /var/lib/orvan, or the folder given as $1): group "orvan", writable for the
# group, with the setgid bit, so that the files the library makes there keep
# the group and every member of it shares one exclusive-access lock, and the
# sticky bit, so that no member can rename or remove another's entries (the
# folders the programs make below it are sticky as well). Members need a
# umask that leaves the group write bit (002) for the files they make to
# stay writable for the others. Without root nothing is changed.
set -euo pipefail
FOLDER="${1:-/var/lib/orvan}"
GROUP=orvan
if [ "$(id -u)" -ne 0 ]; then
  echo "note: not root, $FOLDER is left as it is; without it the library keeps its data per user" \
       "(exclusive access then holds only for that user)" >&2
  exit 0
fi
if ! getent group "$GROUP" >/dev/null; then
  if command -v groupadd >/dev/null; then
    groupadd -f --system "$GROUP"
  else
    addgroup --system "$GROUP"
  fi
fi
mkdir -p "$FOLDER"
chgrp "$GROUP" "$FOLDER"
chmod 3775 "$FOLDER"
