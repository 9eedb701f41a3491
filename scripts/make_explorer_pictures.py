#!/usr/bin/env python3
"""Draws the explorer's pictures (tree icons, enclosure pictures, tool
icons, the window icon and the loading animation) as simple shapes and
writes them below apps/vant2explorer/res/. Only the standard library is
used; run it again after changing a drawing and commit the files."""

import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "vant2explorer", "res")


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def put(self, x, y, c):
        x, y = int(x), int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            a = c[3] if len(c) > 3 else 255
            p = self.px[y * self.w + x]
            if a == 255 or p[3] == 0:
                self.px[y * self.w + x] = [c[0], c[1], c[2], a]
            else:
                t = a / 255.0
                self.px[y * self.w + x] = [int(c[i] * t + p[i] * (1 - t)) for i in range(3)] + [max(a, p[3])]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t - 1, c)
        self.rect(x0, y1 - t + 1, x1, y1, c)
        self.rect(x0, y0, x0 + t - 1, y1, c)
        self.rect(x1 - t + 1, y0, x1, y1, c)

    def disk(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r0, r1, c):
        for y in range(int(cy - r1) - 1, int(cy + r1) + 2):
            for x in range(int(cx - r1) - 1, int(cx + r1) + 2):
                d = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
                if r0 * r0 <= d <= r1 * r1:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, t=1.0):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            f = i / n
            self.disk(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, t / 2.0, c)

    def poly(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for k in range(0, len(xs) - 1, 2):
                for x in range(int(round(xs[k])), int(round(xs[k + 1]))):
                    self.put(x, y, c)

    def glyph(self, ch, x0, y0, scale, c):
        rows = FONT[ch]
        for j, row in enumerate(rows):
            for i, bit in enumerate(row):
                if bit == "#":
                    self.rect(x0 + i * scale, y0 + j * scale, x0 + (i + 1) * scale - 1, y0 + (j + 1) * scale - 1, c)


FONT = {
    "?": [" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "],
    "!": ["  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "],
    "V": ["#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "],
    "Q": [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    "i": ["  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "],
}


def png_bytes(cv):
    raw = bytearray()
    for y in range(cv.h):
        raw.append(0)
        for x in range(cv.w):
            raw.extend(bytes(cv.px[y * cv.w + x]))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_bytes(canvases):
    images = []
    for cv in canvases:
        header = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = bytearray()
        for y in range(cv.h - 1, -1, -1):
            for x in range(cv.w):
                r, g, b, a = cv.px[y * cv.w + x]
                pixels.extend((b, g, r, a))
        stride = ((cv.w + 31) // 32) * 4
        mask = bytearray()
        for y in range(cv.h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(cv.w):
                if cv.px[y * cv.w + x][3] == 0:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask.extend(row)
        images.append(header + bytes(pixels) + bytes(mask))
    out = struct.pack("<HHH", 0, 1, len(canvases))
    offset = 6 + 16 * len(canvases)
    for cv, data in zip(canvases, images):
        out += struct.pack("<BBBBHHII", cv.w % 256, cv.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def gif_bytes(frames, palette, delay_cs):
    """An animated GIF; frames are lists of palette indices. The LZW stream
    sends a clear code every 100 literals, so the code width stays at 8."""
    w, h = frames[0][0], frames[0][1]
    pal = list(palette) + [(0, 0, 0)] * (128 - len(palette))
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF6, 0, 0))
    for c in pal:
        out.extend(bytes(c))
    out.extend(b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00")
    for (_, _, pixels) in frames:
        out.extend(b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, delay_cs, 0, 0))
        out.extend(b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0))
        out.append(7)
        codes = []
        for i, p in enumerate(pixels):
            if i % 100 == 0:
                codes.append(128)
            codes.append(p)
        codes.append(129)
        data = bytearray()
        acc, bits = 0, 0
        for code in codes:
            acc |= code << bits
            bits += 8
            while bits >= 8:
                data.append(acc & 0xFF)
                acc >>= 8
                bits -= 8
        for k in range(0, len(data), 255):
            block = data[k:k + 255]
            out.append(len(block))
            out.extend(block)
        out.append(0)
    out.append(0x3B)
    return bytes(out)


NAVY = (20, 40, 110, 255)
GREY = (128, 128, 128, 255)
LIGHT = (200, 200, 200, 255)
DARK = (60, 60, 60, 255)
WHITE = (255, 255, 255, 255)
GREEN = (40, 150, 60, 255)
RED = (200, 40, 40, 255)
BLUE = (50, 110, 200, 255)
ORANGE = (230, 140, 30, 255)


def tree_icon(name):
    c = Canvas(16, 16)
    if name == "icon_blank":
        pass
    elif name == "icon_system":
        c.rect(1, 2, 14, 11, DARK)
        c.rect(2, 3, 13, 10, BLUE)
        c.rect(6, 12, 9, 13, DARK)
        c.rect(4, 14, 11, 14, DARK)
    elif name == "icon_enclosure":
        c.rect(1, 3, 14, 12, GREY)
        c.frame(1, 3, 14, 12, DARK)
        for x in (4, 7, 10):
            c.rect(x, 5, x, 10, DARK)
    elif name == "icon_slot_empty":
        c.frame(5, 1, 10, 14, GREY)
    elif name == "icon_slot_full":
        c.rect(5, 1, 10, 14, GREEN)
        c.frame(5, 1, 10, 14, DARK)
        for y in (4, 7, 10):
            c.rect(7, y, 8, y, WHITE)
    elif name == "icon_property":
        c.disk(8, 8, 6.5, BLUE)
        c.rect(7, 4, 8, 5, WHITE)
        c.rect(7, 7, 8, 12, WHITE)
    elif name == "network":
        draw_network(c, 16)
    elif name == "temperature":
        c.rect(7, 1, 9, 10, LIGHT)
        c.frame(6, 1, 10, 11, DARK)
        c.rect(7, 6, 9, 11, RED)
        c.disk(8, 12.5, 3, RED)
    elif name == "dot":
        c.disk(8, 8, 2.5, DARK)
    return c


def draw_network(c, s):
    k = s / 16.0
    c.line(8 * k, 4 * k, 3 * k, 12 * k, DARK, 1.2 * k)
    c.line(8 * k, 4 * k, 13 * k, 12 * k, DARK, 1.2 * k)
    c.line(3 * k, 12 * k, 13 * k, 12 * k, DARK, 1.2 * k)
    for (x, y) in ((8, 4), (3, 12), (13, 12)):
        c.disk(x * k, y * k, 2.6 * k, BLUE)


def enclosure(code):
    """Enclosure pictures, 120 x 64: R racks are wide, T towers tall, K
    compact cases; the number is the count of slots drawn."""
    c = Canvas(120, 64)
    if code == "blank":
        return c
    if code == "standard":
        c.rect(20, 10, 99, 53, LIGHT)
        c.frame(20, 10, 99, 53, DARK, 2)
        c.rect(30, 22, 89, 27, GREY)
        c.rect(30, 34, 89, 39, GREY)
        return c
    if code == "net":
        c.rect(15, 14, 104, 49, (70, 90, 120, 255))
        c.frame(15, 14, 104, 49, DARK, 2)
        for i in range(6):
            c.rect(24 + i * 12, 36, 31 + i * 12, 43, (30, 30, 30, 255))
        c.disk(95, 22, 3, GREEN)
        return c
    if code == "varograph":
        c.rect(10, 8, 109, 55, (90, 90, 100, 255))
        c.frame(10, 8, 109, 55, DARK, 2)
        c.rect(16, 14, 60, 49, (30, 60, 40, 255))
        c.line(18, 40, 30, 22, GREEN, 2)
        c.line(30, 22, 42, 36, GREEN, 2)
        c.line(42, 36, 58, 18, GREEN, 2)
        for i in range(4):
            c.disk(72 + (i % 2) * 20, 22 + (i // 2) * 20, 5, LIGHT)
        return c
    kind = code[-1] if code[-1] in "sL" else ""
    body = code.rstrip("sL")
    family, slots = body[0], int("".join(ch for ch in body if ch.isdigit()))
    if code.startswith("P"):
        family, slots = "P", 7
    body_colour = {"R": (150, 150, 160, 255), "T": (120, 130, 150, 255), "K": (170, 160, 140, 255),
                   "P": (110, 120, 110, 255)}[family]
    if family == "T":
        x0, y0, x1, y1 = 40, 2, 79, 61
    elif family == "K":
        x0, y0, x1, y1 = 25, 12, 94, 51
    else:
        x0, y0, x1, y1 = 5, 12, 114, 51
    c.rect(x0, y0, x1, y1, body_colour)
    c.frame(x0, y0, x1, y1, DARK, 2)
    if family == "T":
        step = (y1 - y0 - 8) / slots
        for i in range(slots):
            y = int(y0 + 5 + i * step)
            c.rect(x0 + 5, y, x1 - 5, y + max(1, int(step) - 3), (60, 70, 80, 255))
    else:
        step = (x1 - x0 - 12) / slots
        for i in range(slots):
            x = int(x0 + 6 + i * step)
            c.rect(x, y0 + 6, x + max(1, int(step) - 2), y1 - 6, (60, 70, 80, 255))
    if kind == "s":
        c.rect(x1 - 9, y0 + 3, x1 - 4, y0 + 5, ORANGE)
    if family == "P":
        c.rect(x0 + 3, y1 - 4, x1 - 3, y1 - 3, ORANGE)
    c.disk(x0 + 4, y0 + 4, 1.5, GREEN)
    return c


def tool_icon(name):
    c = Canvas(32, 32)
    if name == "qt-logo":
        c.rect(3, 3, 28, 28, (65, 160, 70, 255))
        c.glyph("Q", 9, 6, 3, WHITE)
    elif name == "shutdown":
        c.ring(16, 17, 8, 11, RED)
        for y in range(3, 9):
            for x in range(12, 20):
                c.px[y * 32 + x] = [0, 0, 0, 0]
        c.rect(14, 3, 17, 16, RED)
    elif name == "save":
        c.rect(4, 4, 27, 27, BLUE)
        c.rect(9, 4, 22, 12, WHITE)
        c.rect(18, 6, 20, 10, BLUE)
        c.rect(8, 17, 23, 27, LIGHT)
    elif name == "updatefw":
        draw_chip(c)
        c.poly([(16, 2), (24, 11), (19, 11), (19, 16), (13, 16), (13, 11), (8, 11)], GREEN)
    elif name == "update":
        c.ring(16, 16, 8, 12, GREEN)
        c.poly([(26, 10), (31, 18), (21, 18)], GREEN)
        for y in range(12, 20):
            for x in range(2, 12):
                c.px[y * 32 + x] = [0, 0, 0, 0]
    elif name == "execute":
        c.poly([(8, 4), (27, 16), (8, 28)], GREEN)
    elif name in ("wheel", "settings"):
        colour = GREY if name == "settings" else (90, 100, 130, 255)
        for i in range(8):
            a = i * math.pi / 4
            c.line(16 + 8 * math.cos(a), 16 + 8 * math.sin(a), 16 + 13 * math.cos(a), 16 + 13 * math.sin(a), colour, 4)
        c.disk(16, 16, 10, colour)
        for y in range(32):
            for x in range(32):
                if (x + 0.5 - 16) ** 2 + (y + 0.5 - 16) ** 2 <= 16:
                    c.px[y * 32 + x] = [0, 0, 0, 0]
    elif name == "logging":
        c.rect(6, 3, 25, 28, WHITE)
        c.frame(6, 3, 25, 28, DARK)
        for y in (8, 12, 16, 20, 24):
            c.rect(9, y, 22, y, GREY)
    elif name == "temperature":
        c.rect(14, 3, 18, 20, LIGHT)
        c.frame(13, 2, 19, 21, DARK)
        c.rect(14, 11, 18, 22, RED)
        c.disk(16, 24, 5, RED)
    elif name == "network_view":
        c.rect(2, 2, 29, 29, (220, 230, 245, 255))
        c.frame(2, 2, 29, 29, BLUE)
        draw_network(c, 32)
    elif name == "eeprom":
        draw_chip(c)
        c.rect(12, 12, 19, 19, ORANGE)
    elif name == "laptop":
        c = Canvas(120, 64)
        c.rect(30, 6, 89, 45, DARK)
        c.rect(34, 10, 85, 41, BLUE)
        c.poly([(30, 46), (89, 46), (104, 58), (15, 58)], GREY)
        c.rect(50, 52, 69, 54, DARK)
    elif name == "question":
        c.disk(16, 16, 14, BLUE)
        c.glyph("?", 9, 6, 3, WHITE)
    elif name == "error":
        c.disk(16, 16, 14, RED)
        c.line(10, 10, 22, 22, WHITE, 4)
        c.line(22, 10, 10, 22, WHITE, 4)
    return c


def draw_chip(c):
    c.rect(8, 8, 23, 23, (40, 40, 40, 255))
    for i in range(4):
        for (x, y) in ((5 + 0, 10 + i * 4), (24, 10 + i * 4)):
            c.rect(x, y, x + 2, y + 1, LIGHT)


def logo(size):
    c = Canvas(size, size)
    c.rect(0, 0, size - 1, size - 1, NAVY)
    scale = max(1, size // 8)
    off = (size - 5 * scale) // 2
    c.glyph("V", off, (size - 7 * scale) // 2, scale, WHITE)
    return c


def loading_frames():
    palette = [(255, 255, 255), (220, 225, 235), (150, 165, 200), (20, 40, 110)]
    frames = []
    n = 12
    for f in range(n):
        c = Canvas(32, 32, (255, 255, 255, 255))
        for i in range(n):
            a = 2 * math.pi * i / n
            age = (f - i) % n
            col = palette[3] if age == 0 else palette[2] if age < 3 else palette[1]
            c.disk(16 + 11 * math.cos(a), 16 + 11 * math.sin(a), 2.6, col + (255,))
        idx = [palette.index(tuple(p[:3])) if tuple(p[:3]) in palette else 0 for p in c.px]
        frames.append((32, 32, idx))
    return frames, palette


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def main():
    for name in ("icon_blank", "icon_system", "icon_enclosure", "icon_slot_empty", "icon_slot_full",
                 "icon_property", "network", "temperature", "dot"):
        write("tree_icons/%s.png" % name, png_bytes(tree_icon(name)))
    for code in ("blank", "R4", "T4s", "K4", "K4s", "R7", "T7s", "K7s", "R13", "T13s", "K13", "T18",
                 "varograph", "standard", "net", "PR7"):
        write("enc_icons/enclosure_%s.png" % code, png_bytes(enclosure(code)))
    for name in ("qt-logo", "shutdown", "save", "updatefw", "update", "execute", "wheel", "settings",
                 "logging", "temperature", "network_view", "eeprom", "laptop", "question", "error"):
        write("icons/%s.png" % name, png_bytes(tool_icon(name)))
    write("icons/vantelis-logo.ico", ico_bytes([logo(32), logo(16)]))
    frames, palette = loading_frames()
    write("icons/loading.gif", gif_bytes(frames, palette, 8))
    return 0


if __name__ == "__main__":
    sys.exit(main())
