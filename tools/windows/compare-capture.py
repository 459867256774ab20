#!/usr/bin/python3
"""compare-capture.py LINUX_DIR WINDOWS_DIR: whether two captures of the same span agree.

Frames (frame-NNNNN.png): the same names and sizes, and at most 0.1 % of the pixels of each frame more than one
level apart in any channel (the two systems' maths libraries may round a vertex differently in the last bit,
which moves an edge pixel). music.wav: the same format and length, no sample more than one step
apart. Prints one line per frame and one for the sound; exits 1 when they do not agree.
"""
import sys
import wave
from pathlib import Path

import numpy
from PIL import Image

MOST_DIFFERING = 0.001  # of a frame's pixels
MOST_APART = 1          # levels per channel, steps per sample


def frames(folder):
    return sorted(p.name for p in Path(folder).glob("frame-*.png"))


def compare_frame(a, b):
    left = numpy.asarray(Image.open(a).convert("RGB"), dtype=numpy.int16)
    right = numpy.asarray(Image.open(b).convert("RGB"), dtype=numpy.int16)
    if left.shape != right.shape:
        return False, f"sizes {left.shape[1]}x{left.shape[0]} and {right.shape[1]}x{right.shape[0]}"
    apart = numpy.abs(left - right).max(axis=2)
    differing = int((apart > 0).sum())
    far = int((apart > MOST_APART).sum())
    pixels = apart.size
    ok = far <= MOST_DIFFERING * pixels
    return ok, f"{differing} of {pixels} pixels differ, {far} by more than {MOST_APART} (at most {int(apart.max())})"


def samples(path):
    with wave.open(str(path)) as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        data = numpy.frombuffer(w.readframes(w.getnframes()), dtype=numpy.int16 if params[1] == 2 else numpy.uint8)
    return params, data.astype(numpy.int32)


def compare_sound(a, b):
    (fa, sa), (fb, sb) = samples(a), samples(b)
    if fa != fb or len(sa) != len(sb):
        return False, f"formats {fa} and {fb}, {len(sa)} and {len(sb)} samples"
    apart = numpy.abs(sa - sb)
    worst = int(apart.max()) if len(apart) else 0
    return worst <= MOST_APART, f"{int((apart > 0).sum())} of {len(sa)} samples differ, by at most {worst}"


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    linux, windows = Path(sys.argv[1]), Path(sys.argv[2])
    names = frames(linux)
    ok = bool(names) and names == frames(windows)
    if not ok:
        print(f"frames: {len(names)} from Linux, {len(frames(windows))} from Windows, or other names")
    for name in names if ok else []:
        same, said = compare_frame(linux / name, windows / name)
        print(f"{name}: {said}")
        ok = ok and same
    same, said = compare_sound(linux / "music.wav", windows / "music.wav")
    print(f"music.wav: {said}")
    ok = ok and same
    print("the captures agree" if ok else "the captures DIFFER")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
