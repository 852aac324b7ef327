#!/usr/bin/python3
"""Draws the pictures that every new user database carries.

- Day-style icons: one .ico per style, each holding a 16x16 and a 32x32 PNG image (PNG-in-ICO,
  which every current ICO reader accepts): a disc in the style's colour with the style's first
  character in white.
- Dream-board pictures: five 320x240 JPEG scenes with a word.

Run with /usr/bin/python3 from the repository root (needs ImageMagick 6 and fonts-noto-cjk):
    /usr/bin/python3 tools/gen_seed_images.py
The outputs are committed under src/core/resources/seed/images/; the build never runs this.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "core", "resources", "seed", "images")
FONT = "Noto-Sans-CJK-SC-Bold"

# The real ImageMagick binary, not a wrapper that may sit earlier on PATH.
CONVERT = next((p for p in ("/usr/bin/convert-im6.q16", "/usr/bin/convert") if os.path.exists(p)), "convert")

# id, colour as stored ("$00BBGGRR" or a named colour), icon file, glyph drawn on it.
STYLES = [
    (1, "clWhite", "无.ico", ""),
    (2, "$008080FF", "重要.ico", "重"),
    (3, "$00FF9BCD", "约会.ico", "约"),
    (4, "$00DBDBB7", "电话.ico", "电"),
    (8, "$00FFC993", "邮件.ico", "邮"),
    (9, "$009BBCFF", "会议.ico", "会"),
    (10, "$00FFFF95", "出差.ico", "差"),
    (11, "$008080FF", "家庭.ico", "家"),
    (12, "$0037FF37", "运动.ico", "动"),
]

DETERMINISTIC = ["-strip", "-define", "png:exclude-chunks=date,time"]


def rgb_of(colour):
    if colour == "clWhite":
        return (255, 255, 255)
    v = int(colour[1:], 16)
    return (v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF)


def hex_rgb(rgb):
    return "#%02x%02x%02x" % rgb


def darker(rgb, f):
    return tuple(int(c * f) for c in rgb)


def run(args):
    subprocess.run([CONVERT] + args, check=True)


def draw_icon_png(path, size, colour, glyph):
    rgb = rgb_of(colour)
    c = (size - 1) / 2.0
    r = c - 0.5
    args = ["-size", "%dx%d" % (size, size), "xc:none"]
    if glyph:
        fill = darker(rgb, 0.72)
        args += ["-fill", hex_rgb(fill), "-stroke", hex_rgb(darker(rgb, 0.55)), "-strokewidth", "1",
                 "-draw", "circle %.1f,%.1f %.1f,%.1f" % (c, c, c, c - r)]
        args += ["-stroke", "none", "-fill", "white", "-font", FONT, "-pointsize", str(int(size * 0.62)),
                 "-gravity", "center", "-annotate", "+0+0", glyph]
    else:
        # The plain style: a light ring, nothing inside.
        args += ["-fill", "#f4f4f4", "-stroke", "#9a9a9a", "-strokewidth", "1.5" if size > 16 else "1",
                 "-draw", "circle %.1f,%.1f %.1f,%.1f" % (c, c, c, c - r + 0.5)]
    run(args + DETERMINISTIC + ["PNG32:" + path])


def write_ico(path, pngs):
    """An ICO directory whose images are PNG streams (Vista-style icons)."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    entries = b""
    data = b""
    for size, blob in pngs:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    with open(path, "wb") as f:
        f.write(header + entries + data)


SCENES = [
    # file, top colour, bottom colour, shapes, word, word colour
    ("dream1.jpg", "#8fd3ff", "#f2fbff",
     ["-fill", "#ffd54a", "-draw", "circle 250,60 250,28",
      "-fill", "#7cc36a", "-draw", "ellipse 80,250 160,70 180,360",
      "-fill", "#5aa84e", "-draw", "ellipse 260,260 170,80 180,360"],
     "健康", "#2e6b2a"),
    ("dream2.jpg", "#ffb36b", "#fff1dc",
     ["-fill", "#c0504d", "-draw", "polygon 110,120 160,75 210,120",
      "-fill", "#fff8ec", "-draw", "rectangle 122,120 198,180",
      "-fill", "#8b5a2b", "-draw", "rectangle 150,140 170,180",
      "-fill", "#6aa2d8", "-draw", "rectangle 130,130 144,144",
      "-fill", "#6aa2d8", "-draw", "rectangle 176,130 190,144",
      "-fill", "#a0c878", "-draw", "rectangle 0,180 320,240"],
     "家庭", "#7a3b10"),
    ("dream3.jpg", "#b9e6b0", "#f5fff0",
     ["-fill", "#4f81bd", "-draw", "rectangle 100,150 220,168",
      "-fill", "#c0504d", "-draw", "rectangle 108,132 212,150",
      "-fill", "#f79646", "-draw", "rectangle 116,114 204,132",
      "-fill", "#ffffff", "-draw", "polygon 160,12 174,42 206,45 182,66 189,97 160,80 131,97 138,66 114,45 146,42"],
     "学习", "#2f5e1e"),
    ("dream4.jpg", "#4aa3df", "#d6f0ff",
     ["-fill", "#ffffff", "-draw", "circle 70,50 70,36",
      "-fill", "#7f8c8d", "-draw", "polygon 0,170 80,80 160,170",
      "-fill", "#95a5a6", "-draw", "polygon 110,170 200,60 300,170",
      "-fill", "#ffffff", "-draw", "polygon 183,80 200,60 217,80",
      "-fill", "#2e86c1", "-draw", "rectangle 0,170 320,240"],
     "旅行", "#ffffff"),
    ("dream5.jpg", "#2c3e70", "#7b68b5",
     ["-fill", "#ffe680", "-draw", "circle 40,40 40,37",
      "-fill", "#ffe680", "-draw", "circle 280,30 280,27",
      "-fill", "#ffe680", "-draw", "circle 230,70 230,68",
      "-fill", "#5dade2", "-draw", "rectangle 90,135 120,172",
      "-fill", "#48c9b0", "-draw", "rectangle 135,105 165,172",
      "-fill", "#f4d03f", "-draw", "rectangle 180,70 210,172",
      "-fill", "#eb984e", "-draw", "rectangle 225,35 255,172"],
     "事业", "#ffffff"),
]


def draw_scene(path, top, bottom, shapes, word, word_colour):
    args = ["-size", "320x240", "gradient:%s-%s" % (top, bottom)] + shapes
    args += ["-fill", word_colour, "-font", FONT, "-pointsize", "34", "-gravity", "south", "-annotate", "+0+12", word]
    run(args + ["-strip", "-sampling-factor", "2x2", "-quality", "80", "JPEG:" + path])


def main():
    os.makedirs(OUT, exist_ok=True)
    tmp = tempfile.mkdtemp()
    try:
        for _id, colour, name, glyph in STYLES:
            pngs = []
            for size in (16, 32):
                p = os.path.join(tmp, "%d.png" % size)
                draw_icon_png(p, size, colour, glyph)
                with open(p, "rb") as f:
                    pngs.append((size, f.read()))
            write_ico(os.path.join(OUT, name), pngs)
        for scene in SCENES:
            draw_scene(os.path.join(OUT, scene[0]), *scene[1:])
    finally:
        shutil.rmtree(tmp)
    for n in sorted(os.listdir(OUT)):
        print("%-12s %6d bytes" % (n, os.path.getsize(os.path.join(OUT, n))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
