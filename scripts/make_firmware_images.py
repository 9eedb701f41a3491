#!/usr/bin/env python3
"""Writes the firmware images of data/firmware and prints each one's size and
byte sum for its History in data/listings/FirmwareListing.xml.

An image is one pad byte 0xFF, the configuration header line
"ORVAN-FPGA <model, 8 hex digits> <revision, 4 hex digits>\\n" and a body
of pseudo-random configuration bytes (a linear congruential sequence seeded
with model and revision), up to the image's size: 0x1000 bytes for the
Cyclone3 boards' raw binary files (.rbf, .bin), 0x18000 bytes (one whole
and one half 64 KiB flash sector) for the Avalon boards' raw programming
data (.rpd). The pad byte is what a Cyclone3 board does not receive: it
ends the stream with 0xFF itself, so its byte sum is the file's.

Run it from the source tree's root: python3 scripts/make_firmware_images.py
"""
import os

IMAGES = [
    # file name, model, revision, size
    ("ORVAN-7402-dACC_0101.rbf", 0x020D5202, 0x0101, 0x1000),
    ("ORVAN-7402-dACC_0102.rbf", 0x020D5202, 0x0102, 0x1000),
    ("ORVAN-5202-dLV-16_0201.rpd", 0x02205202, 0x0201, 0x18000),
    ("ORVAN-5202-dLV-16_0202.rpd", 0x02205202, 0x0202, 0x18000),
    ("ORVAN-3120-LV_0110.rbf", 0x02000001, 0x0110, 0x1000),
    ("ORVAN-3120-LV_0111.rbf", 0x02000001, 0x0111, 0x1000),
    ("ORVAN-5220-POWER_0120.rpd", 0x02000009, 0x0120, 0x18000),
    ("ORVAN-CNT_0103.rbf", 0x03157405, 0x0103, 0x1000),
    ("ORVAN-CAN_0104.rbf", 0x03167409, 0x0104, 0x1000),
    ("ORVAN-TIMING_0105.rbf", 0x03187409, 0x0105, 0x1000),
    ("ORVAN-DI64_0102.rbf", 0x03197464, 0x0102, 0x1000),
    ("ORVAN-BASECP_0003.bin", 0x04009206, 0x0003, 0x1000),
]


def image(model, revision, size):
    data = bytearray(b"\xff")
    data += ("ORVAN-FPGA %08X %04X\n" % (model, revision)).encode("ascii")
    state = (model ^ (revision << 16)) & 0xFFFFFFFF
    while len(data) < size:
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        data.append((state >> 16) & 0xFF)
    return bytes(data)


def main():
    folder = os.path.join("data", "firmware")
    os.makedirs(folder, exist_ok=True)
    for name, model, revision, size in IMAGES:
        data = image(model, revision, size)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print('%-28s Size="%d" Checksum="%08X"' % (name, len(data), sum(data)))


if __name__ == "__main__":
    main()
