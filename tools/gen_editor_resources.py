#!/usr/bin/python3
"""Makes the HTML editor's default files that the program writes to AppDir/res/ on first start:

- res/Emotions/NN.png: 30 small faces (24x24), five colours times six expressions;
- res/WeatherIcons/<name>.png: 12 weather icons (32x32);
- res/template/模板/<name>.htm with res/template/模板缩略图/<name>.jpg: three page templates and
  their thumbnails (one template uses a background picture kept beside it);
- res/backgroundimg/*.jpg: two page background pictures.

All pictures are drawn here with ImageMagick's `convert` (shapes and gradients only). Run from
anywhere with /usr/bin/python3:
    /usr/bin/python3 tools/gen_editor_resources.py
The outputs are committed under src/platform/resources/res/; the build never runs this. Add new
files to src/platform/resources/velora_platform_res.qrc.
"""

import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "platform", "resources", "res")


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def out(*parts):
    path = os.path.join(OUT, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


PNG = ["-strip", "-define", "png:exclude-chunks=date,time"]

# ---------------------------------------------------------------- emoticons

FACE_COLOURS = ["#ffd84a", "#ffb347", "#9fd86b", "#7fc8f8", "#f49ac1"]
MOUTHS = {
    "smile": ["-fill", "none", "-stroke", "#5a3000", "-strokewidth", "1.5", "-draw", "arc 7,10 17,18 20,160"],
    "grin": ["-fill", "#ffffff", "-stroke", "#5a3000", "-strokewidth", "1", "-draw", "path 'M 7,14 L 17,14 Q 12,21 7,14 Z'"],
    "frown": ["-fill", "none", "-stroke", "#5a3000", "-strokewidth", "1.5", "-draw", "arc 7,15 17,22 200,340"],
    "flat": ["-fill", "none", "-stroke", "#5a3000", "-strokewidth", "1.5", "-draw", "line 8,16 16,16"],
    "oh": ["-fill", "#7a2a00", "-stroke", "none", "-draw", "ellipse 12,16 2.5,3 0,360"],
    "tongue": ["-fill", "none", "-stroke", "#5a3000", "-strokewidth", "1.5", "-draw", "arc 7,10 17,18 20,160",
               "-fill", "#e0405a", "-stroke", "none", "-draw", "ellipse 14,18 2,2 0,360"],
}
EYES_OPEN = ["-fill", "#3a2000", "-stroke", "none", "-draw", "ellipse 8.5,9.5 1.6,2 0,360",
             "-draw", "ellipse 15.5,9.5 1.6,2 0,360"]
EYES_WINK = ["-fill", "#3a2000", "-stroke", "none", "-draw", "ellipse 8.5,9.5 1.6,2 0,360",
             "-fill", "none", "-stroke", "#3a2000", "-strokewidth", "1.3", "-draw", "line 13.5,10 17.5,10"]


def emoticons():
    n = 0
    for colour in FACE_COLOURS:
        for i, (name, mouth) in enumerate(MOUTHS.items()):
            n += 1
            eyes = EYES_WINK if (name == "tongue" or (i + n) % 7 == 0) else EYES_OPEN
            convert("-size", "24x24", "xc:none",
                    "-fill", colour, "-stroke", "#8a5a00", "-strokewidth", "1", "-draw", "circle 12,12 12,1.5",
                    *eyes, *mouth, *PNG, out("Emotions", "%02d.png" % n))


# ---------------------------------------------------------------- weather

SUN = ["-fill", "#ffc000", "-stroke", "#ff9000", "-strokewidth", "1", "-draw", "circle 16,16 16,9",
       "-stroke", "#ff9000", "-strokewidth", "2",
       "-draw", "line 16,2 16,6", "-draw", "line 16,26 16,30", "-draw", "line 2,16 6,16", "-draw", "line 26,16 30,16",
       "-draw", "line 6,6 9,9", "-draw", "line 23,23 26,26", "-draw", "line 6,26 9,23", "-draw", "line 23,9 26,6"]
SMALL_SUN = ["-fill", "#ffc000", "-stroke", "#ff9000", "-strokewidth", "1", "-draw", "circle 11,11 11,5"]


def cloud(colour="#ffffff", dy=0):
    return ["-fill", colour, "-stroke", "#7090a8", "-strokewidth", "1",
            "-draw", "roundrectangle 5,%d 28,%d 6,6" % (15 + dy, 25 + dy),
            "-draw", "circle 12,%d 12,%d" % (16 + dy, 10 + dy), "-draw", "circle 20,%d 20,%d" % (14 + dy, 7 + dy),
            "-stroke", "none", "-draw", "rectangle 7,%d 26,%d" % (16 + dy, 23 + dy)]


def drops(colour, count):
    xs = [9, 15, 21, 12, 18][:count]
    out_ = ["-stroke", colour, "-strokewidth", "2"]
    for x in xs:
        out_ += ["-draw", "line %d,26 %d,30" % (x + 1, x - 1)]
    return out_


def flakes(count):
    out_ = ["-fill", "#a0d0ff", "-stroke", "none"]
    for x in [9, 16, 23][:count]:
        out_ += ["-draw", "circle %d,28 %d,26.5" % (x, x)]
    return out_


WEATHER = {
    "晴": SUN,
    "晴转多云": SMALL_SUN + cloud(dy=3),
    "多云": cloud("#f4f8fb", -3) + cloud(dy=3),
    "阴": cloud("#a8b4bc", 0),
    "小雨": cloud("#c8d4dc", -4) + drops("#3080e0", 2),
    "大雨": cloud("#8898a4", -4) + drops("#1060d0", 5),
    "雷阵雨": cloud("#8898a4", -4) + ["-fill", "#ffd000", "-stroke", "#c09000", "-strokewidth", "0.5",
                                    "-draw", "polygon 17,20 12,27 16,27 13,32 21,24 17,24 19,20"],
    "雪": cloud("#e0e8f0", -4) + flakes(3),
    "雨夹雪": cloud("#c8d4dc", -4) + drops("#3080e0", 2) + ["-fill", "#a0d0ff", "-draw", "circle 22,28 22,26.5"],
    "雾": ["-stroke", "#98a4ac", "-strokewidth", "2.5",
          "-draw", "line 5,10 27,10", "-draw", "line 8,16 25,16", "-draw", "line 5,22 27,22", "-draw", "line 9,28 23,28"],
    "风": ["-fill", "none", "-stroke", "#5a8aa8", "-strokewidth", "2",
          "-draw", "path 'M 3,12 L 20,12 Q 26,12 24,7 Q 22,4 19,7'",
          "-draw", "path 'M 3,18 L 25,18 Q 30,18 28,23 Q 26,26 23,23'", "-draw", "line 6,24 16,24"],
    "冰雹": cloud("#a8b4bc", -4) + ["-fill", "#ffffff", "-stroke", "#7090a8", "-strokewidth", "1",
                                  "-draw", "circle 10,28 10,25.5", "-draw", "circle 17,29 17,26.5", "-draw", "circle 24,27 24,24.5"],
}


def weather():
    for name, draw in WEATHER.items():
        convert("-size", "32x32", "xc:none", *draw, *PNG, out("WeatherIcons", name + ".png"))


# ---------------------------------------------------------------- backgrounds and templates

def backgrounds():
    convert("-size", "160x160", "gradient:#eef6ff-#cfe4fb", "-quality", "80", out("backgroundimg", "淡蓝渐变.jpg"))
    convert("-size", "160x160", "pattern:checkerboard", "-fill", "#fff6e0", "-colorize", "88%",
            "-quality", "80", out("backgroundimg", "米色方格.jpg"))


TEMPLATES = {
    "蓝天": ("#e8f3ff", "#2a6cb0", "", "蓝天白云，心情晴朗。"),
    "绿草": ("#eefae6", "#3f7d20", "", "春风又绿江南岸。"),
    "信笺": ("#fffaf0", "#8a5a2a", "信笺背景.jpg", "见字如面："),
}

PAGE = """<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>{name}</title>
</head>
<body bgcolor="{bg}"{background} style="FONT-SIZE: 10pt; FONT-FAMILY: 宋体">
<table width="100%" border="0" cellspacing="0" cellpadding="8">
  <tr><td style="border-bottom: 2px solid {ink}; color: {ink}; font-size: 18pt; font-weight: bold">{name}</td></tr>
  <tr><td style="color: {ink}">{greeting}</td></tr>
  <tr><td>&nbsp;</td></tr>
</table>
</body>
</html>
"""


def templates():
    for name, (bg, ink, picture, greeting) in TEMPLATES.items():
        background = ""
        if picture:
            convert("-size", "200x40", "xc:" + bg, "-stroke", "#e6d6bc", "-strokewidth", "1",
                    "-draw", "line 0,39 200,39", "-quality", "80", out("template", "模板", picture))
            background = ' background="%s"' % picture
        with open(out("template", "模板", name + ".htm"), "w", encoding="utf-8") as f:
            f.write(PAGE.format(name=name, bg=bg, ink=ink, background=background, greeting=greeting))
        convert("-size", "120x90", "xc:" + bg, "-fill", ink, "-draw", "rectangle 8,8 112,20",
                "-fill", "none", "-stroke", ink, "-strokewidth", "1",
                "-draw", "line 8,34 100,34", "-draw", "line 8,46 108,46", "-draw", "line 8,58 90,58",
                "-draw", "line 8,70 104,70", "-quality", "80", out("template", "模板缩略图", name + ".jpg"))


if __name__ == "__main__":
    emoticons()
    weather()
    backgrounds()
    templates()
