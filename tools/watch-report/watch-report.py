#!/usr/bin/python3
"""watch-report: measures what a viewer sees in a capture of the presentation.

Usage: watch-report.py CAPTURE_DIR [--score FILE] [--sheet OUT.png] [--fps N] [--from MS]
                       [--flash LEVEL] [--columns N]

CAPTURE_DIR holds frame-NNNNN.png and music.wav as `veltrom -capture` writes them. The musical sections and
the accents come from the score (`section BAR NAME`, `accent BAR NAME`; default assets/score/veltrom.score
beside this tool). Per section it prints the mean colour, brightness (Rec. 601 luma, 0-255), motion (mean
absolute change of a pixel between consecutive frames, 0-255), the share of frames whose brightness jumps
by more than the flash level from the previous frame, the biggest such jump, the longest run of identical
frames, and the lag between audio onsets and visual change that correlates best (positive: the picture
follows the sound). Then it compares each section with the next (mean colour distance and composition
distance), lists the accents and every flash that no accent explains, and writes a contact sheet with one
row of frames per section.

The frame rate is taken from the number of frames and the length of music.wav unless --fps gives it;
--from is the capture's start time (the default 0 is that of a whole-piece capture).
Depends on Python 3, numpy and Pillow (Debian: python3-numpy, python3-pil).
"""
import argparse
import glob
import os
import re
import sys
import wave

import numpy as np
from PIL import Image, ImageDraw

SCALE = 4              # frames are measured at a quarter of their size in each direction
IDENTICAL = 0.25       # mean absolute change (0-255) under which two frames count as identical
ACCENT_BEFORE = 0.05   # seconds before an accent within which a flash belongs to it
ACCENT_AFTER = 0.6     # seconds after it
MAX_LAG = 4            # frames searched either way for the best audio-visual lag


# ---- reading ------------------------------------------------------------------------------------

def read_score(path):
    """Sections [(start s, name)] and accents [(time s, name)] from the score's section/accent lines."""
    tempo, sections, accents = 120.0, [], []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) == 2 and words[0] == "tempo":
                tempo = float(words[1])
            elif len(words) >= 3 and words[0] in ("section", "accent"):
                (sections if words[0] == "section" else accents).append((float(words[1]), " ".join(words[2:])))
    bar = 4 * 60.0 / tempo
    return [(b * bar, n) for b, n in sections], [(b * bar, n) for b, n in accents]


def read_wav(path):
    """Mono float samples and the rate of a 16-bit PCM WAV file."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit("watch-report: %s is not 16-bit PCM" % path)
        rate, channels = w.getframerate(), w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0
    return data.reshape(-1, channels).mean(axis=1), rate


def read_frames(paths):
    """Per frame: mean RGB, brightness, the small grey picture (for motion) and a 16 x 9 brightness map."""
    colours, luma, maps, small = [], [], [], None
    motion, change = [], []
    for i, path in enumerate(paths):
        with Image.open(path) as im:
            im = im.convert("RGB")
            reduced = np.asarray(im.reduce(SCALE), dtype=np.float32)
        grey = reduced @ np.array([0.299, 0.587, 0.114], dtype=np.float32)
        colours.append(reduced.reshape(-1, 3).mean(axis=0))
        luma.append(float(grey.mean()))
        h, w = grey.shape
        maps.append(grey[: h // 9 * 9, : w // 16 * 16].reshape(9, h // 9, 16, w // 16).mean(axis=(1, 3)))
        if small is None:
            motion.append(0.0)
        else:
            motion.append(float(np.abs(reduced - small).mean()))
        small = reduced
        if i % 500 == 499:
            print("  read %d of %d frames" % (i + 1, len(paths)), file=sys.stderr)
    return np.array(colours), np.array(luma), np.array(maps), np.array(motion)


# ---- measures -----------------------------------------------------------------------------------

def onset_strength(samples, rate, times, period):
    """Audio onset strength between consecutive frame times: spectral flux (growth of log magnitude,
    512-point windows every 256 samples) summed over the stretch each frame covers."""
    win, hop = 512, 256
    count = max(0, (len(samples) - win) // hop + 1)
    if count < 2:
        return np.zeros(len(times))
    index = np.arange(win)[None, :] + hop * np.arange(count)[:, None]
    spectra = np.abs(np.fft.rfft(samples[index] * np.hanning(win)[None, :], axis=1))
    logmag = np.log1p(1000.0 * spectra)
    flux = np.concatenate([[0.0], np.maximum(logmag[1:] - logmag[:-1], 0.0).sum(axis=1)])
    flux_time = (hop * np.arange(count) + win / 2) / rate
    strength = np.zeros(len(times))
    frame_of = np.ceil((flux_time - times[0]) / period - 1e-9).astype(int)   # onset in (t[i-1], t[i]] -> i
    valid = (frame_of >= 0) & (frame_of < len(times))
    np.add.at(strength, frame_of[valid], flux[valid])
    return strength


def best_lag(visual, audio):
    """Lag in frames (fractional, from a parabola through the best three) at which visual change follows
    audio onsets most closely, and that correlation."""
    best = None
    scores = {}
    for lag in range(-MAX_LAG, MAX_LAG + 1):
        if lag >= 0:
            v, a = visual[lag:], audio[: len(audio) - lag]
        else:
            v, a = visual[:lag], audio[-lag:]
        if len(v) < 8 or v.std() == 0 or a.std() == 0:
            continue
        scores[lag] = float(np.corrcoef(v, a)[0, 1])
        if best is None or scores[lag] > scores[best]:
            best = lag
    if best is None:
        return None, 0.0
    lag = float(best)
    if best - 1 in scores and best + 1 in scores:
        l, c, r = scores[best - 1], scores[best], scores[best + 1]
        denom = l - 2 * c + r
        if denom < 0:
            lag += 0.5 * (l - r) / denom
    return lag, scores[best]


def longest_identical(motion, lo, hi):
    """Longest run of consecutive identical frames within [lo, hi) (counted in frames)."""
    best = run = 1
    for i in range(lo + 1, hi):
        run = run + 1 if motion[i] < IDENTICAL else 1
        best = max(best, run)
    return best


def chroma(rgb):
    total = max(float(sum(rgb)), 1e-6)
    return np.array(rgb) / total


# ---- contact sheet --------------------------------------------------------------------------------

def contact_sheet(path, paths, times, period, sections, bounds, columns):
    tw, th, label = 192, 108, 150
    sheet = Image.new("RGB", (label + columns * (tw + 4), len(sections) * (th + 4) + 4), (24, 24, 24))
    draw = ImageDraw.Draw(sheet)
    for row, ((start, name), (lo, hi)) in enumerate(zip(sections, bounds)):
        y = 4 + row * (th + 4)
        draw.text((6, y + 4), name, fill=(230, 230, 230))
        if hi > lo:
            draw.text((6, y + 20), "%.1f-%.1f s" % (times[lo], times[hi - 1] + period), fill=(160, 160, 160))
        for c in range(columns):
            if hi <= lo:
                break
            i = lo + int((c + 0.5) * (hi - lo) / columns)
            with Image.open(paths[i]) as im:
                thumb = im.convert("RGB").resize((tw, th), Image.BILINEAR)
            sheet.paste(thumb, (label + c * (tw + 4), y))
    sheet.save(path)


# ---- main -----------------------------------------------------------------------------------------

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="What a viewer sees in a capture, per musical section.")
    parser.add_argument("capture")
    parser.add_argument("--score", default=os.path.join(here, "..", "..", "assets", "score", "veltrom.score"))
    parser.add_argument("--sheet", help="contact sheet PNG (default CAPTURE/contact-sheet.png)")
    parser.add_argument("--fps", type=float)
    parser.add_argument("--from", dest="start", type=float, default=0.0, help="capture start in ms")
    parser.add_argument("--flash", type=float, default=20.0, help="brightness jump that counts as a flash")
    parser.add_argument("--columns", type=int, default=8)
    args = parser.parse_args()

    paths = sorted(glob.glob(os.path.join(args.capture, "frame-*.png")),
                   key=lambda p: int(re.findall(r"(\d+)", os.path.basename(p))[-1]))
    if len(paths) < 2:
        sys.exit("watch-report: fewer than two frames in %s" % args.capture)
    samples, rate = read_wav(os.path.join(args.capture, "music.wav"))
    fps = args.fps or round(len(paths) / (len(samples) / rate))
    period = 1.0 / fps
    t0 = args.start / 1000.0
    times = t0 + np.arange(len(paths)) * period
    sections, accents = read_score(args.score)
    if not sections:
        sections = [(0.0, "whole")]

    print("watch-report: %d frames at %g fps, %.1f-%.1f s, %s" % (len(paths), fps, times[0], times[-1] + period,
                                                                   args.capture))
    colours, luma, maps, motion = read_frames(paths)
    jump = np.concatenate([[0.0], np.abs(np.diff(luma))])
    onsets = onset_strength(samples, rate, times - t0, period)
    # visual change: the brightening part of the picture plus its motion, so that both flashes and
    # moving shapes that follow the music count
    visual = motion + np.concatenate([[0.0], np.maximum(np.diff(luma), 0.0)])

    bounds = []
    for k, (start, name) in enumerate(sections):
        end = sections[k + 1][0] if k + 1 < len(sections) else times[-1] + period
        lo, hi = int(np.searchsorted(times, start)), int(np.searchsorted(times, end))
        bounds.append((lo, hi))

    def explained(i):
        return any(a - ACCENT_BEFORE - period <= times[i] <= a + ACCENT_AFTER for a, _ in accents)

    print()
    print("%-10s %-13s %-14s %6s %6s %6s %7s %6s %6s %6s" % ("section", "span s", "mean RGB", "bright", "motion",
                                                              "flash%", "maxjump", "unexpl", "ident", "lag ms"))
    summary = []
    for (start, name), (lo, hi) in zip(sections, bounds):
        if hi - lo < 2:
            continue
        rgb = colours[lo:hi].mean(axis=0)
        flashes = [i for i in range(max(lo, 1), hi) if jump[i] > args.flash]
        unexplained = [i for i in flashes if not explained(i)]
        lag, corr = best_lag(visual[lo:hi], onsets[lo:hi])
        ident = longest_identical(motion, lo, hi)
        summary.append((name, rgb, maps[lo:hi].mean(axis=0)))
        print("%-10s %5.1f-%-7.1f %4.0f %4.0f %4.0f %6.1f %6.2f %6.1f %7.1f %6d %5.2fs %6s %s" % (
            name, times[lo], times[hi - 1] + period, rgb[0], rgb[1], rgb[2], luma[lo:hi].mean(),
            motion[lo + 1:hi].mean(), 100.0 * len(flashes) / (hi - lo), jump[max(lo, 1):hi].max(),
            len(unexplained), ident * period,
            ("%+.0f" % (lag * period * 1000)) if lag is not None else "-", "(r=%.2f)" % corr))

    print()
    print("neighbours: colour distance (chromaticity x 1000), brightness difference, composition distance")
    print("(mean absolute difference of the 16 x 9 brightness maps, each scaled to its own mean)")
    for (a, rgb_a, map_a), (b, rgb_b, map_b) in zip(summary, summary[1:]):
        dc = 1000.0 * float(np.linalg.norm(chroma(rgb_a) - chroma(rgb_b)))
        la, lb = float(rgb_a @ [0.299, 0.587, 0.114]), float(rgb_b @ [0.299, 0.587, 0.114])
        dm = float(np.abs(map_a / max(map_a.mean(), 1e-6) - map_b / max(map_b.mean(), 1e-6)).mean())
        print("  %-10s -> %-10s colour %5.0f  brightness %+6.1f  composition %5.2f" % (a, b, dc, lb - la, dm))

    print()
    lag, corr = best_lag(visual, onsets)
    strays = [i for i in range(1, len(paths)) if jump[i] > args.flash and not explained(i)]
    print("whole piece: lag %s ms (r=%.2f); longest identical run %.2f s; flashes over %g: %d, unexplained %d"
          % (("%+.0f" % (lag * period * 1000)) if lag is not None else "-", corr,
             longest_identical(motion, 0, len(paths)) * period, args.flash, int((jump[1:] > args.flash).sum()),
             len(strays)))
    print("accents: " + ", ".join("%.2f s %s" % (t, n) for t, n in accents))
    if strays:
        print("unexplained flashes (time s, jump): " + ", ".join("%.2f %.0f" % (times[i], jump[i])
                                                                 for i in strays[:40])
              + (" ..." if len(strays) > 40 else ""))

    sheet = args.sheet or os.path.join(args.capture, "contact-sheet.png")
    contact_sheet(sheet, paths, times, period, sections, bounds, args.columns)
    print("contact sheet: %s" % sheet)


if __name__ == "__main__":
    main()
