#!/usr/bin/python3
"""test_farm.py: the render farm against a real Dask scheduler on 127.0.0.1 with two worker processes started
here: its frames equal, pixel for pixel, those of one direct capture of the same span, also when a worker is
killed while it renders a span; music.wav holds the whole span's sound; a second run over the same OUT renders
nothing; an OUT made with other settings is refused, and so are sizes that are not 16:9.

Run by CTest with the build tree in VELTROM_BINARY_DIR and the source tree in VELTROM_SOURCE_DIR.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

BUILD = os.environ.get("VELTROM_BINARY_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.environ.get("VELTROM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
VELTROM = os.path.join(BUILD, "veltrom")
FARM = os.path.join(SOURCE, "tools", "farm", "veltrom-farm")
# 15 frames over 16 s to 19 s (the channel split jitters in the first frames), in spans of 5, at a small size.
SPAN = ["--seed", "5", "--fps", "5", "--from", "16000", "--to", "19000", "--size", "256x144"]
FRAMES = 15


def probe(path):
    """ffprobe's view of a video: its streams (kind, codec, size) and its length in seconds."""
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                             "stream=codec_type,codec_name,width,height:format=duration", "-of", "json", path],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=True)
    found = json.loads(result.stdout)
    return found["streams"], float(found["format"]["duration"])


def whole_png(path):
    """Whether the file is a PNG that ends in its IEND chunk (not cut short)."""
    with open(path, "rb") as f:
        data = f.read()
    return data[:8] == b"\x89PNG\r\n\x1a\n" and data[-12:] == b"\0\0\0\0IEND\xaeB`\x82"


def pixels(path):
    with Image.open(path) as picture:
        return picture.size, picture.convert("RGB").tobytes()


def children(pid):
    """Processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                found.append(int(entry))
    return found


def command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return ""


class Cluster:
    """dask-scheduler and two dask-worker processes (no nanny: a killed worker stays dead) on 127.0.0.1."""

    def __init__(self, work):
        self.work = work
        self.file = os.path.join(work, "scheduler.json")
        self.log = open(os.path.join(work, "cluster.log"), "wb")
        self.scheduler = self._start(["dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                      "--scheduler-file", self.file])
        deadline = time.monotonic() + 120
        while not os.path.isfile(self.file) and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(0.5)  # the file is written whole once the scheduler listens
        with open(self.file) as f:
            self.address = json.load(f)["address"]
        self.workers = [self._start(["dask-worker", "--scheduler-file", self.file, "--host", "127.0.0.1",
                                     "--nthreads", "1", "--no-nanny", "--no-dashboard", "--name", "w%d" % n,
                                     "--local-directory", os.path.join(work, "w%d" % n)]) for n in range(2)]

    def _start(self, command):
        return subprocess.Popen(["/usr/bin/python3", shutil.which(command[0])] + command[1:], stdout=self.log,
                                stderr=subprocess.STDOUT, cwd=self.work)

    def wait_for_workers(self, count):
        from distributed import Client
        with Client(self.address, timeout=120) as client:
            client.wait_for_workers(count, timeout=120)

    def close(self):
        for process in self.workers + [self.scheduler]:
            if process.poll() is None:
                process.terminate()
        for process in self.workers + [self.scheduler]:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.log.close()


class FarmTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="test-farm-", dir=os.path.join(BUILD, "scratch") if os.path.isdir(
            os.path.join(BUILD, "scratch")) else None)
        cls.direct = os.path.join(cls.work, "direct")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        subprocess.run([VELTROM, "-capture", cls.direct, "-seed", "5", "-fps", "5", "-from", "16000", "-to", "19000",
                        "-size", "256x144"], check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def farm(self, *args):
        return subprocess.run(["/usr/bin/python3", FARM, "--veltrom", VELTROM] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)

    def assertSameFrames(self, out):
        for i in range(FRAMES):
            name = "frame-%05d.png" % i
            size, farmed = pixels(os.path.join(out, name))
            self.assertEqual(size, (256, 144), name)
            self.assertTrue(farmed == pixels(os.path.join(self.direct, name))[1], name + " differs")
        self.assertFalse(os.path.exists(os.path.join(out, "frame-%05d.png" % FRAMES)))
        # The whole span's sound, as the direct capture wrote it.
        with open(os.path.join(out, "music.wav"), "rb") as a, open(os.path.join(self.direct, "music.wav"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "music.wav differs")

    def test_killed_worker_costs_one_span_and_a_second_run_skips_every_span(self):
        cluster = Cluster(self.work)
        try:
            cluster.wait_for_workers(2)
            out = os.path.join(self.work, "farmed")
            farm = subprocess.Popen(["/usr/bin/python3", FARM, "--veltrom", VELTROM, "--scheduler", cluster.address,
                                     "--span", "5"] + SPAN + [out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True)
            # The first worker is killed while a capture of its span runs (a veltrom process under it).
            victim = cluster.workers[0]
            killed = False
            while farm.poll() is None and not killed:
                if any(command_of(pid) == VELTROM or command_of(pid).endswith("/veltrom")
                       for pid in children(victim.pid)):
                    victim.send_signal(signal.SIGKILL)
                    killed = True
                time.sleep(0.05)
            output = farm.communicate()[0]
            self.assertTrue(killed, "no span ran on the first worker:\n" + output)
            self.assertEqual(farm.returncode, 0, output)
            self.assertIn("15 frames at 256x144 in 3 spans of up to 5 frames (seed 5), 3 to render", output)
            self.assertIn("[##############################] 3 of 3 spans", output)
            self.assertSameFrames(out)
            self.assertVideo(out)
            # The worker died of the kill; the scheduler gave its span to the other one.
            self.assertEqual(victim.wait(timeout=30), -signal.SIGKILL)

            # Everything is there: the second run renders nothing (the remaining worker is never asked).
            stamps = {name: os.stat(os.path.join(out, name)).st_mtime_ns for name in os.listdir(out)}
            again = self.farm("--scheduler", cluster.address, "--span", "5", *SPAN, out)
            self.assertEqual(again.returncode, 0, again.stdout)
            self.assertIn("3 spans of up to 5 frames (seed 5), 0 to render", again.stdout)
            self.assertIn("3 of 3 spans (3 were done already)", again.stdout)
            self.assertEqual({name: os.stat(os.path.join(out, name)).st_mtime_ns for name in os.listdir(out)}, stamps)

            # A lost frame is rendered again with its span only, by the seed OUT remembers; the video, now older
            # than a frame it is made of, is made again.
            os.remove(os.path.join(out, "frame-00012.png"))
            third = self.farm("--scheduler", cluster.address, "--span", "5", *SPAN[2:], out)
            self.assertEqual(third.returncode, 0, third.stdout)
            self.assertIn("(seed 5), 1 to render", third.stdout)
            self.assertSameFrames(out)
            self.assertGreater(os.stat(os.path.join(out, "video.mp4")).st_mtime_ns, stamps["video.mp4"])
            self.assertVideo(out)

            # Other settings over the same OUT would mix two captures: refused.
            other = self.farm("--scheduler", cluster.address, "--span", "5", *SPAN[:2], "--fps", "10", *SPAN[4:], out)
            self.assertEqual(other.returncode, 2, other.stdout)
            self.assertIn("holds frames of another capture", other.stdout)
        finally:
            cluster.close()

    def assertVideo(self, out):
        """video.mp4: the frames as H.264 at their size and the music as sound, as long as the span (3 s)."""
        self.assertFalse([name for name in os.listdir(out) if name.endswith(".part")])
        streams, seconds = probe(os.path.join(out, "video.mp4"))
        kinds = {stream["codec_type"]: stream for stream in streams}
        self.assertEqual(sorted(kinds), ["audio", "video"], streams)
        self.assertEqual(kinds["video"]["codec_name"], "h264")
        self.assertEqual((kinds["video"]["width"], kinds["video"]["height"]), (256, 144))
        self.assertAlmostEqual(seconds, FRAMES / 5, delta=0.25)

    def test_frames_that_cannot_be_stored_fail_their_span_and_a_rerun_completes_them(self):
        """OUT on a small memory file system that fills up (in a mount namespace of the test's own): the run ends
        with 1 and names what it could not store, leaves only whole frames and no partial file; once there is
        room again a rerun renders what is missing and ends with 0."""
        disk = os.path.join(self.work, "small-disk")
        kept = os.path.join(self.work, "small-disk-kept")
        os.makedirs(disk)
        farm = " ".join(["/usr/bin/python3", FARM, "--veltrom", VELTROM, "--workers", "2", "--span", "5"] + SPAN +
                        [os.path.join(disk, "out")])
        script = ("mount -t tmpfs -o size=600k tmpfs {disk} || exit 99; {farm} 2>&1; echo first=$?; "
                  "cp -a {disk}/out {kept}-1; mount -o remount,size=20m {disk}; {farm} 2>&1; echo second=$?; "
                  "cp -a {disk}/out {kept}-2").format(disk=disk, kept=kept, farm=farm)
        run = subprocess.run(["unshare", "-m", "sh", "-c", script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True)
        if run.returncode == 99 or "first=" not in run.stdout:
            self.skipTest("no private memory file system here (needs root and mount namespaces): " + run.stdout)
        first, second = run.stdout.split("first=", 1)
        self.assertIn("first=1", run.stdout, run.stdout)
        self.assertRegex(first, r"veltrom-farm: failed: (frames \d+ to \d+|music\.wav): cannot store: "
                                r"No space left on device")
        names = os.listdir(kept + "-1")
        self.assertFalse([name for name in names if name.endswith(".part")], names)
        self.assertLess(len([name for name in names if name.startswith("frame-")]), FRAMES, names)
        for name in names:
            if name.startswith("frame-"):
                self.assertTrue(whole_png(os.path.join(kept + "-1", name)), name + " is cut short")
        self.assertIn("second=0", second, run.stdout)
        self.assertSameFrames(kept + "-2")

    def test_local_cluster_with_upload(self):
        out = os.path.join(self.work, "local")
        run = self.farm("--workers", "2", "--upload", "--span", "8", *SPAN, out)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("in 2 spans of up to 8 frames", run.stdout)
        self.assertSameFrames(out)

    def test_refused_command_lines(self):
        out = os.path.join(self.work, "refused")
        for args, words in [(["--size", "1024x768"], "16:9"), (["--size", "7680x4320"], "3840x2160"),
                            (["--fps", "1,5"], "--fps"), (["--from", "5000", "--to", "1000"], "--from"),
                            (["--span", "0"], "--span")]:
            run = self.farm(*args, out)
            self.assertEqual(run.returncode, 2, run.stdout)
            self.assertIn(words, run.stdout)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main(verbosity=2)
