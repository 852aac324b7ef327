#!/usr/bin/python3
"""Makes the two binary files the program writes to AppDir/res/ on first start.

- res/sound/DefaultAlarm.wav: a short three-note chime (C6 E6 G6 with a soft octave), 22.05 kHz,
  16-bit mono, about 1.4 s, with gentle attacks and exponential decays so it never clicks.
- res/style/默认日历.ico: the default calendar icon, a page with a red header, two binder rings and
  a grid of days with today marked; 16x16, 32x32 and 48x48 32-bit images in one ICO file.

Plain Python only (no ImageMagick, no numpy). Run from anywhere with /usr/bin/python3:
    /usr/bin/python3 tools/gen_platform_resources.py
The outputs are committed under src/platform/resources/res/; the build never runs this.
"""

import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "platform", "resources", "res")


# ---------------------------------------------------------------- chime

def chime(rate=22050, seconds=1.4):
    notes = [  # start (s), frequency (Hz), loudness
        (0.00, 1046.50, 0.55),  # C6
        (0.16, 1318.51, 0.50),  # E6
        (0.32, 1567.98, 0.50),  # G6
        (0.32, 523.25, 0.20),   # C5 under the last note
    ]
    n = int(rate * seconds)
    out = [0.0] * n
    for start, freq, amp in notes:
        s0 = int(start * rate)
        for i in range(s0, n):
            t = (i - s0) / rate
            attack = min(1.0, t / 0.004)                # 4 ms rise: no click
            decay = math.exp(-t * 3.2)
            # A bell-ish tone: the fundamental plus a quieter, faster-fading upper partial.
            v = math.sin(2 * math.pi * freq * t) + 0.25 * math.exp(-t * 6) * math.sin(2 * math.pi * freq * 2.76 * t)
            out[i] += amp * attack * decay * v
    # Fade the last 60 ms to silence.
    tail = int(0.06 * rate)
    for k in range(tail):
        out[n - tail + k] *= 1.0 - k / tail
    peak = max(abs(v) for v in out)
    scale = 0.8 * 32767 / peak
    frames = b"".join(struct.pack("<h", int(round(v * scale))) for v in out)
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(frames))
    return header + frames


# ---------------------------------------------------------------- icon

PAPER = (255, 255, 255)
EDGE = (120, 120, 130)
HEADER = (214, 48, 49)
RING = (70, 70, 80)
DAY = (170, 175, 185)
TODAY = (214, 48, 49)


def calendar_rgba(size):
    """Draws at 4x and averages down, so edges come out smooth at every size."""
    ss = 4
    big = size * ss

    def inside_round_rect(x, y, x0, y0, x1, y1, r):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    u = big / 32.0  # drawing units: a 32-unit square
    page = (2 * u, 4 * u, 30 * u, 30 * u)
    radius = 3 * u
    header_bottom = 11 * u
    rings = [(10 * u, 4.5 * u), (22 * u, 4.5 * u)]
    ring_r = 1.8 * u
    cols, rows = 4, 3
    gx0, gy0, cell_w, cell_h = 5.5 * u, 13.5 * u, 5.6 * u, 5.0 * u
    dot = 1.6 * u
    today = (2, 1)

    acc = [[[0, 0, 0, 0] for _ in range(size)] for _ in range(size)]
    for by in range(big):
        for bx in range(big):
            x, y = bx + 0.5, by + 0.5
            colour = None
            if inside_round_rect(x, y, *page, radius):
                inner = inside_round_rect(x, y, page[0] + u, page[1] + u, page[2] - u, page[3] - u, radius - u)
                colour = EDGE if not inner else (HEADER if y < header_bottom else PAPER)
                if inner and y >= header_bottom:
                    for c in range(cols):
                        for r in range(rows):
                            cx = gx0 + c * cell_w + cell_w / 2 - 1.3 * u
                            cy = gy0 + r * cell_h + cell_h / 2 - 1.3 * u
                            if (c, r) == today:
                                if abs(x - cx) <= dot * 1.5 and abs(y - cy) <= dot * 1.4:
                                    colour = TODAY
                            elif abs(x - cx) <= dot and abs(y - cy) <= dot:
                                colour = DAY
            for rx, ry in rings:
                if abs(x - rx) <= ring_r * 0.8 and ry - 3 * u <= y <= ry + 3 * u:
                    colour = RING
            if colour is not None:
                cell = acc[by // ss][bx // ss]
                cell[0] += colour[0]
                cell[1] += colour[1]
                cell[2] += colour[2]
                cell[3] += 255
    n = ss * ss
    pixels = []
    for row in acc:
        out_row = []
        for r, g, b, a in row:
            covered = a // 255
            if covered == 0:
                out_row.append((0, 0, 0, 0))
            else:
                out_row.append((r // covered, g // covered, b // covered, a // n))
        pixels.append(out_row)
    return pixels


def ico_entry_bitmap(pixels):
    """A 32-bit BITMAPINFOHEADER image with its AND mask, as ICO entries store them."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(xor) + bytes(mask)


def calendar_ico(sizes=(16, 32, 48)):
    images = [ico_entry_bitmap(calendar_rgba(s)) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    return out


def write(relative, data):
    path = os.path.join(OUT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(f"{relative}: {len(data)} bytes")


if __name__ == "__main__":
    write(os.path.join("sound", "DefaultAlarm.wav"), chime())
    write(os.path.join("style", "默认日历.ico"), calendar_ico())
