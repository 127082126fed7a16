#!/usr/bin/env python3
"""Whole-process cost of loading a .x file: `polymend-cli info FILE` against
Assimp's ReadFile of the same file in a process of its own (peer_assimp_read),
on the 65535-vertex grid in text and binary.

Each run is a fresh process, so the figures include start-up, dynamic linking,
reading the file and tearing down: what a user or a batch script pays. The two
programs alternate run by run so that a noisy spell of the machine hits both.
Reported per file: median and best wall time, median peak resident memory (the
kernel's ru_maxrss of the child), and our share of Assimp's figures.

Usage: python3 bench/cli_process.py [BUILD_DIR] [RUNS]   (defaults build, 21)
Build first: cmake --build build --target polymend-cli make_bench_grid peer_assimp_read spawn_measure
"""
import os
import statistics
import subprocess
import sys
import tempfile


MEASURE = None  # bench/spawn_measure: runs one process, prints its wall time and peak RSS


def run_once(argv):
    """Wall seconds and peak RSS (MB) of one child process."""
    r = subprocess.run([MEASURE] + argv, stdout=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit("failed: " + " ".join(argv))
    ns, kb = r.stdout.split()
    return int(ns) / 1e9, int(kb) / 1024.0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    cli = os.path.join(build, "tools", "polymend-cli", "polymend-cli")
    grid = os.path.join(build, "bench", "make_bench_grid")
    peer = os.path.join(build, "bench", "peer_assimp_read")
    global MEASURE
    MEASURE = os.path.join(build, "bench", "spawn_measure")
    for exe in (cli, grid, peer, MEASURE):
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s: build polymend-cli, make_bench_grid, peer_assimp_read and spawn_measure first" % exe)
    with tempfile.TemporaryDirectory() as tmp:
        text, binary = os.path.join(tmp, "grid_text.x"), os.path.join(tmp, "grid_binary.x")
        subprocess.run([grid, text, binary], check=True)
        print("%-8s %-10s %9s %9s %9s   %s" % ("file", "program", "median", "best", "peak RSS", ""))
        for label, path in (("text", text), ("binary", binary)):
            ours, theirs = [], []
            # Warm the page cache and the dynamic loader's files once each.
            run_once([cli, "info", path])
            run_once([peer, path])
            for _ in range(runs):
                ours.append(run_once([cli, "info", path]))
                theirs.append(run_once([peer, path]))
            res = {}
            for name, samples in (("polymend", ours), ("assimp", theirs)):
                walls = [w for w, _ in samples]
                rss = statistics.median(r for _, r in samples)
                res[name] = (statistics.median(walls), min(walls), rss)
                print("%-8s %-10s %7.1f ms %7.1f ms %7.1f MB" % (label, name, res[name][0] * 1e3, res[name][1] * 1e3, rss))
            p, a = res["polymend"], res["assimp"]
            print("%-8s speed-up %.1fx (median), %.1fx (best); peak memory %.2f of Assimp's\n"
                  % (label, a[0] / p[0], a[1] / p[1], p[2] / a[2]))


if __name__ == "__main__":
    main()
