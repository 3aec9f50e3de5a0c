#!/usr/bin/python3
"""Draws the About window's pictures into resources/about/.

    resources/make_about.py

Needs Debian's python3-pil and fonts-dejavu-core (scripts/deps.sh resources).
The files it writes are kept in the repository and built into the program;
run it again after changing a picture here or the project's version.

    gradient.png     1 x 348, the picture's background column
    mascot.jpg       333 x 348, decoded by libjpeg at start-up
    text.png         708 x 224, 16 colours: black ground, letters in
                     (0, 56, 160), grey shading (9..145) around them
    information.png  48 x 48 with alpha: a blue disc with a white i
    button.png       100 x 28, the OK button's face
"""
import os
import re

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "about")
FONTS = "/usr/share/fonts/truetype/dejavu"

GRADIENT_TOP = (254, 255, 255)
GRADIENT_BOTTOM = (193, 223, 255)
PICTURE_HEIGHT = 348
MASCOT_SIZE = (333, 348)
TEXT_SIZE = (708, 224)
LETTER = (0, 56, 160)
# Greys of the shading, lightest to darkest ink: 14 steps from 9 to 145, so
# that with black and the letter colour the image has 16 colours.
SHADES = [9 + round(k * (145 - 9) / 13) for k in range(14)]
# Where the window's two link labels lie over the text image (the labels'
# places less the image's), left and top; their text baseline is 13 below.
LINK_LEFT = 64
URL_TOP = 45
MAIL_TOP = 61
# Drawings are made this many times larger, then scaled down: smooth edges.
SCALE = 4


def font(name, size):
    return ImageFont.truetype(os.path.join(FONTS, name), size)


def project_version():
    with open(os.path.join(HERE, "..", "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def gradient_row(y, height):
    return tuple(round(t + (b - t) * y / (height - 1)) for t, b in zip(GRADIENT_TOP, GRADIENT_BOTTOM))


def make_gradient():
    image = Image.new("RGB", (1, PICTURE_HEIGHT))
    for y in range(PICTURE_HEIGHT):
        image.putpixel((0, y), gradient_row(y, PICTURE_HEIGHT))
    return image


def make_mascot():
    """A small processor chip with a face, waving, on the picture's gradient."""
    w, h = MASCOT_SIZE
    big = Image.new("RGB", (w * SCALE, h * SCALE))
    d = ImageDraw.Draw(big)
    for y in range(h * SCALE):
        d.line([(0, y), (w * SCALE, y)], fill=gradient_row(y // SCALE, h))

    def box(x0, y0, x1, y1):
        return [x0 * SCALE, y0 * SCALE, x1 * SCALE, y1 * SCALE]

    outline = (20, 50, 110)
    # Shadow on the ground.
    d.ellipse(box(86, 300, 250, 322), fill=(170, 195, 230))
    # Legs.
    for x in (135, 185):
        d.rounded_rectangle(box(x, 250, x + 16, 305), 6 * SCALE, fill=(60, 90, 150))
        d.ellipse(box(x - 8, 296, x + 24, 312), fill=outline)
    # Pins on all four sides of the chip.
    pin = (175, 180, 190)
    for i in range(6):
        p = 98 + i * 25
        d.rectangle(box(p, 62, p + 12, 82), fill=pin)
        d.rectangle(box(p, 248, p + 12, 268), fill=pin)
        q = 97 + i * 25
        d.rectangle(box(58, q, 78, q + 12), fill=pin)
        d.rectangle(box(254, q, 274, q + 12), fill=pin)
    # The body.
    d.rounded_rectangle(box(76, 78, 258, 254), 22 * SCALE, fill=(70, 130, 220), outline=outline, width=4 * SCALE)
    d.rounded_rectangle(box(92, 94, 242, 238), 14 * SCALE, fill=(95, 155, 235))
    # Waving arm, left hand down.
    d.line(box(258, 150, 300, 100), fill=outline, width=9 * SCALE)
    d.ellipse(box(290, 84, 314, 108), fill=(250, 250, 250), outline=outline, width=3 * SCALE)
    d.line(box(76, 170, 40, 215), fill=outline, width=9 * SCALE)
    d.ellipse(box(26, 205, 50, 229), fill=(250, 250, 250), outline=outline, width=3 * SCALE)
    # Face: eyes, shine, cheeks and a smile.
    for x in (127, 187):
        d.ellipse(box(x, 118, x + 30, 154), fill=(255, 255, 255), outline=outline, width=3 * SCALE)
        d.ellipse(box(x + 9, 130, x + 25, 150), fill=(25, 30, 60))
        d.ellipse(box(x + 16, 133, x + 21, 138), fill=(255, 255, 255))
    for x in (108, 206):
        d.ellipse(box(x, 160, x + 22, 174), fill=(240, 150, 180))
    d.arc(box(137, 150, 197, 202), 20, 160, fill=outline, width=5 * SCALE)
    # Three load bars on the chip's belly.
    for i, height in enumerate((10, 18, 13)):
        x = 150 + i * 12
        d.rectangle(box(x, 228 - height, x + 8, 228), fill=(0, 255, 255))
    return big.resize(MASCOT_SIZE, Image.LANCZOS)


def make_text():
    """Letters in one exact colour with a soft grey shading around them."""
    w, h = TEXT_SIZE
    ink = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(ink)
    d.text((6, 4), f"Quellix {project_version()}", font=font("DejaVuSans-Bold.ttf", 26), fill=255)
    small = font("DejaVuSans.ttf", 13)
    # The link labels continue these two lines with the addresses.
    d.text((LINK_LEFT - 6, URL_TOP + 13), "Web:", font=small, fill=255, anchor="rs")
    d.text((LINK_LEFT - 6, MAIL_TOP + 13), "Mail:", font=small, fill=255, anchor="rs")
    body = font("DejaVuSans.ttf", 14)
    d.text((6, 100), "A small, fast CPU monitor for Linux desktops.", font=body, fill=255)
    d.text((6, 136), "Thanks to everyone who tried it, reported a fault", font=body, fill=255)
    d.text((6, 156), "or sent an idea: each of you made it better.", font=body, fill=255)

    letters = ink.point(lambda c: 255 if c >= 128 else 0)
    # The shade: the letters blurred and moved a pixel down and right, and
    # the soft edges of the letters themselves.
    glow = letters.filter(ImageFilter.GaussianBlur(1.6)).transform(
        (w, h), Image.AFFINE, (1, 0, -1, 0, 1, -1))
    out = Image.new("P", (w, h), 0)
    palette = [0, 0, 0, *LETTER]
    for g in SHADES:
        palette += [g, g, g]
    out.putpalette(palette)
    src_ink, src_letters, src_glow = ink.load(), letters.load(), glow.load()
    px = out.load()
    for y in range(h):
        for x in range(w):
            if src_letters[x, y]:
                px[x, y] = 1
                continue
            shade = max(min(255, src_glow[x, y] * 2), src_ink[x, y] * 2)
            if shade >= 24:
                px[x, y] = 2 + min(13, (shade - 24) * 14 // (256 - 24))
    return out


def make_information():
    size = 48 * SCALE
    big = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.ellipse([2 * SCALE, 2 * SCALE, 46 * SCALE, 46 * SCALE], fill=(20, 70, 170, 255))
    d.ellipse([5 * SCALE, 5 * SCALE, 43 * SCALE, 43 * SCALE], fill=(40, 110, 215, 255))
    d.ellipse([9 * SCALE, 7 * SCALE, 39 * SCALE, 27 * SCALE], fill=(80, 145, 235, 255))
    white = (255, 255, 255, 255)
    d.ellipse([20 * SCALE, 10 * SCALE, 28 * SCALE, 18 * SCALE], fill=white)
    d.rounded_rectangle([20 * SCALE, 21 * SCALE, 28 * SCALE, 38 * SCALE], 2 * SCALE, fill=white)
    d.rectangle([17 * SCALE, 21 * SCALE, 24 * SCALE, 24 * SCALE], fill=white)
    d.rectangle([17 * SCALE, 35 * SCALE, 31 * SCALE, 38 * SCALE], fill=white)
    return big.resize((48, 48), Image.LANCZOS)


def make_button():
    w, h = 100, 28
    big = Image.new("RGB", (w * SCALE, h * SCALE), (0, 70, 160))
    d = ImageDraw.Draw(big)
    d.rectangle([2 * SCALE, 2 * SCALE, (w - 2) * SCALE - 1, (h - 2) * SCALE - 1], fill=(200, 225, 255))
    d.rectangle([2 * SCALE, 2 * SCALE, (w - 2) * SCALE - 1, 12 * SCALE], fill=(222, 238, 255))
    d.text((w * SCALE // 2, h * SCALE // 2), "OK", font=font("DejaVuSans-Bold.ttf", 14 * SCALE),
           fill=(0, 40, 120), anchor="mm")
    return big.resize((w, h), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    make_gradient().save(os.path.join(OUT, "gradient.png"))
    make_mascot().save(os.path.join(OUT, "mascot.jpg"), quality=90)
    make_text().save(os.path.join(OUT, "text.png"), bits=4)
    make_information().save(os.path.join(OUT, "information.png"))
    make_button().save(os.path.join(OUT, "button.png"))


if __name__ == "__main__":
    main()
