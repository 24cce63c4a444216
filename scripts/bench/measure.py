#!/usr/bin/env python3
"""Runs one command under /usr/bin/time -v and samples its process tree.

Prints one JSON line: wall seconds, the peak of the summed resident memory
of the whole tree (sampled every 5 ms, the time process itself left out),
time's own "Maximum resident set size" (the largest single process), and
the exit status.
Usage: measure.py <command> [args...]
"""
import json
import os
import subprocess
import sys
import tempfile
import time


def children_of():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    return parents


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_rss(root):
    parents = children_of()
    total, stack = 0, list(parents.get(root, []))  # the time process itself is left out
    while stack:
        pid = stack.pop()
        total += rss_kib(pid)
        stack.extend(parents.get(pid, []))
    return total


def main():
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        start = time.monotonic()
        child = subprocess.Popen(["/usr/bin/time", "-v", "-o", report.name, *sys.argv[1:]],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        peak = 0
        while child.poll() is None:
            peak = max(peak, tree_rss(child.pid))
            time.sleep(0.005)
        wall = time.monotonic() - start
        child.stderr.read()
        largest = 0
        for line in report.read().splitlines():
            if "Maximum resident set size" in line:
                largest = int(line.split(":")[1])
        print(json.dumps({"wall": round(wall, 3), "tree_kib": peak, "largest_kib": largest,
                          "status": child.returncode}))


if __name__ == "__main__":
    main()
