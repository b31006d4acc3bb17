#!/usr/bin/env python3
"""End-to-end check of the sweep runner and the plot step on a tiny grid.

Usage: test_sweep.py MEXO_BINARY.  A dataset of a few dozen objects is
written to a temporary folder; the grid holds one cell that must fail (more
query keywords than the dataset has) next to cells that must succeed.
"""

import csv
import json
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SWEEP = os.path.join(HERE, "..", "..", "tools", "sweep.py")


def write_dataset(folder, n, vocabulary):
    rnd = random.Random(7)
    with open(os.path.join(folder, "loc.txt"), "w") as loc, \
            open(os.path.join(folder, "doc.txt"), "w") as doc:
        for i in range(n):
            loc.write("%d,%.3f,%.3f\n" % (i, rnd.uniform(0, 100),
                                          rnd.uniform(0, 100)))
            keys = rnd.sample(range(vocabulary), rnd.randint(1, 3))
            doc.write("%d,%s\n" % (i, ",".join(map(str, keys))))


def check(condition, what):
    if not condition:
        sys.exit("FAIL: " + what)


def main():
    mexo = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        write_dataset(tmp, 60, 8)
        grid = {
            "datasets": [{"name": "tiny", "loc_file": "loc.txt",
                          "doc_file": "doc.txt", "obj_n": 60}],
            "algorithms": [4, 5],
            "cost_measures": [1],
            "q_key_n": [2, 3, 9],
            "q_set_size": 3,
            "seed": 5,
            "timeout": 120,
        }
        grid_path = os.path.join(tmp, "grid.json")
        with open(grid_path, "w") as f:
            json.dump(grid, f)
        out = os.path.join(tmp, "out")
        run = subprocess.run([sys.executable, SWEEP, grid_path, "--out", out,
                              "--mexo", mexo], capture_output=True, text=True)
        check(run.returncode == 0, "sweep exited with %d:\n%s%s" % (
            run.returncode, run.stdout, run.stderr))
        check("[6/6]" in run.stdout, "progress lines show cell i of n")

        with open(os.path.join(out, "results.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
        check(len(rows) == 6, "one row per cell, got %d" % len(rows))
        failed = [r for r in rows if r["q_key_n"] == "9"]
        check(len(failed) == 2 and all(r["status"] == "failed" and
                                       "Insufficient" in r["message"]
                                       for r in failed),
              "cells with 9 query keywords fail with their message")
        ok = [r for r in rows if r["q_key_n"] != "9"]
        check(all(r["status"] == "ok" and r["queries_answered"] == "3" and
                  float(r["aver_cost"]) > 0 for r in ok),
              "the other cells answer all 3 queries")

        pngs = [os.path.join(out, "plots", p)
                for p in os.listdir(os.path.join(out, "plots"))
                if p.endswith(".png")]
        check(len(pngs) == 1, "one picture for one dataset and measure")
        with open(pngs[0], "rb") as f:
            check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the picture is a PNG")
        check(os.path.getsize(pngs[0]) > 1000, "the picture is not empty")
    print("sweep and plot: ok")


if __name__ == "__main__":
    main()
