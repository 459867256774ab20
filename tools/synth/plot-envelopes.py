#!/usr/bin/env python3
"""Plots the ten loudness envelopes (01.rms .. 10.rms) of a data directory into one PNG, one strip per
file over time, with a grid line every 8 bars (16 s) and a dashed line at level 1.0.
Usage: plot-envelopes.py DATA_DIR OUT.png   (needs ImageMagick's convert for the PNG)"""
import os
import struct
import subprocess
import sys
import tempfile

NAMES = ["mix", "hats", "pads", "bass", "lead", "risers", "kick", "snare", "arp", "hits"]
WIDTH, STRIP, TOP = 1800, 70, 2.0   # pixels per strip; level shown up to TOP


def read_envelope(path):
    with open(path, "rb") as f:
        data = f.read()
    return [v / 16384.0 for (v,) in struct.iter_unpack("<H", data[: len(data) // 2 * 2])]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    envs = [read_envelope(os.path.join(sys.argv[1], "%02d.rms" % (i + 1))) for i in range(10)]
    height = STRIP * 10
    pixels = bytearray(WIDTH * height * 3)

    def put(x, y, rgb):
        if 0 <= x < WIDTH and 0 <= y < height:
            o = (y * WIDTH + x) * 3
            pixels[o:o + 3] = bytes(rgb)

    length = max(len(e) for e in envs)
    for i, env in enumerate(envs):
        y0 = i * STRIP
        for x in range(WIDTH):
            a, b = x * length // WIDTH, (x + 1) * length // WIDTH
            chunk = env[a:max(b, a + 1)]
            hi, lo = (max(chunk), min(chunk)) if chunk else (0, 0)
            for y in range(STRIP - 1):
                level = (STRIP - 2 - y) / (STRIP - 2) * TOP
                if lo <= level <= hi or (level <= hi and level <= lo):
                    put(x, y0 + y, (80 + 17 * i, 200 - 10 * i, 255 - 12 * i) if level <= lo else (60, 90, 140))
        for x in range(0, WIDTH, 6):   # level 1.0
            put(x, y0 + int((STRIP - 2) * (1 - 1.0 / TOP)), (120, 120, 120))
        for x in range(WIDTH):
            put(x, y0 + STRIP - 1, (70, 70, 70))
    for sec in range(0, length // 100 + 1, 16):
        x = sec * 100 * WIDTH // length
        for y in range(height):
            if y % 3 == 0:
                put(x, y, (200, 60, 60))
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as f:
        f.write(b"P6 %d %d 255\n" % (WIDTH, height) + pixels)
        ppm = f.name
    labels = []
    for i, name in enumerate(NAMES):
        labels += ["-annotate", "+4+%d" % (i * STRIP + 12), "%02d %s" % (i + 1, name)]
    subprocess.run(["convert", ppm, "-fill", "white", "-pointsize", "11"] + labels + [sys.argv[2]], check=True)
    os.unlink(ppm)


if __name__ == "__main__":
    main()
