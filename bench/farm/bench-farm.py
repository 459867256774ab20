#!/usr/bin/python3
"""bench-farm.py: frames a second of a direct capture and of the render farm with 1 and 2 local workers, at
1280 x 720 and 3840 x 2160, the scheduler's own cost per task, and from those the time a 180 s 4K60 video takes
on 1, 10 and 100 machines like this one.

    bench/farm/bench-farm.py [--veltrom BUILD/veltrom] [--frames N] [--frames-4k N]

Short spans (the machine may be shared: the figures hold for the load it had). Not a test: nothing is asserted.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FARM = os.path.join(ROOT, "tools", "farm", "veltrom-farm")
VIDEO_FRAMES = 180 * 60  # 180 s at 60 frames a second
FROM_MS = 40000          # a busy part of the piece: grid, rings, rain, zoom


def headless():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def timed(command):
    start = time.monotonic()
    subprocess.run(command, check=True, env=headless(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def span_args(frames):
    # 5 frames a second from FROM_MS: frames / 5 seconds of the piece.
    return ["-seed", "5", "-fps", "5", "-from", str(FROM_MS), "-to", str(FROM_MS + frames * 200)]


def direct(veltrom, size, frames, work):
    out = os.path.join(work, "direct-" + size)
    return timed([veltrom, "-capture", out] + span_args(frames) + ["-size", size])


def farm(veltrom, size, frames, workers, work):
    out = os.path.join(work, "farm-%s-%d" % (size, workers))
    span = max(1, frames // 2)
    args = [a.replace("-", "--", 1) if a.startswith("-") else a for a in span_args(frames)]
    return timed(["/usr/bin/python3", FARM, "--veltrom", veltrom, "--workers", str(workers), "--span", str(span),
                  "--size", size] + args + [out])


def start_cost(veltrom, work):
    """veltrom's start-up and end without frames worth the name: one 16 x 9 frame."""
    return timed([veltrom, "-capture", os.path.join(work, "start"), "-seed", "5", "-fps", "1", "-from", "0", "-to",
                  "500", "-size", "16x9"])


def scheduler_cost(tasks=300):
    """Seconds the scheduler adds to one task: empty tasks one after another through a local cluster."""
    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=None,
                      host="127.0.0.1", silence_logs=50) as cluster, Client(cluster) as client:
        client.submit(int, 0).result()
        start = time.monotonic()
        for i in range(tasks):
            client.submit(int, i, pure=False).result()
        return (time.monotonic() - start) / tasks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--veltrom", default=os.path.join(ROOT, "build", "veltrom"))
    parser.add_argument("--frames", type=int, default=12, help="frames of the 1280 x 720 runs")
    parser.add_argument("--frames-4k", type=int, default=6, help="frames of the 3840 x 2160 runs")
    args = parser.parse_args()
    veltrom = os.path.realpath(args.veltrom)
    work = tempfile.mkdtemp(prefix="bench-farm-")
    try:
        print("machine: %d processors, load average %.1f at the start (shared machines measure less)" %
              (os.cpu_count(), os.getloadavg()[0]))
        start = start_cost(veltrom, work)
        overhead = scheduler_cost()
        print("veltrom start and end (one 16 x 9 frame): %.2f s; scheduler per task: %.1f ms" %
              (start, overhead * 1000))
        print("%-10s %-22s %8s %10s %14s" % ("size", "run", "frames", "seconds", "frames a second"))
        rates = {}
        for size, frames in (("1280x720", args.frames), ("3840x2160", args.frames_4k)):
            for name, run in (("direct capture", lambda: direct(veltrom, size, frames, work)),
                              ("farm, 1 worker", lambda: farm(veltrom, size, frames, 1, work)),
                              ("farm, 2 workers", lambda: farm(veltrom, size, frames, 2, work))):
                seconds = run()
                rates[(size, name)] = frames / seconds
                print("%-10s %-22s %8d %10.1f %14.3f" % (size, name, frames, seconds, frames / seconds))
            # A frame's own cost, without the start: what a long span approaches.
            per_frame = max(0.001, (1 / rates[(size, "direct capture")]) - start / frames)
            rates[(size, "per frame")] = per_frame
            print("%-10s %-22s %34.2f s" % (size, "one frame, no start", per_frame))
        # On paper: 10,800 frames in spans of 30 frames; each span pays veltrom's start and the scheduler's hand-over.
        span = 30
        tasks = math.ceil(VIDEO_FRAMES / span)
        workers_per_machine = 2
        per_frame = rates[("3840x2160", "per frame")]
        machine_rate = max(rates[("3840x2160", "farm, 2 workers")], rates[("3840x2160", "direct capture")])
        # A machine's throughput at 4K with its processors busy, start-up included as measured by the 2-worker farm.
        task_seconds = span / machine_rate * workers_per_machine + overhead
        print("\n180 s at 60 frames a second in 3840 x 2160: %d frames, %d spans of %d frames, %.1f s a span on one"
              " of %d workers a machine (%.2f s a frame alone, %.2f frames a second a machine)" %
              (VIDEO_FRAMES, tasks, span, task_seconds, workers_per_machine, per_frame, machine_rate))
        for machines in (1, 10, 100):
            rounds = math.ceil(tasks / (machines * workers_per_machine))
            seconds = rounds * task_seconds
            print("  %3d machine%s: %d rounds of spans, %s" % (machines, "s" if machines > 1 else " ", rounds,
                                                              "%d h %02d min" % (seconds // 3600, seconds % 3600 // 60)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
