#!/usr/bin/env python3
"""Run mexo over a grid of experiment settings and collect the figures.

The grid is a JSON file (see tools/example_sweep.json).  Every cell of the
grid (dataset x algorithm x cost measure x q_key_n x keyword window) runs in
a folder of its own under the output folder; each dataset's tree is built
once and loaded by every cell.  All cells end up as rows of results.csv,
failed and timed-out cells included, with their message.  Unless --no-plot
is given, the plots of tools/plot.py are drawn at the end.
"""

import argparse
import csv
import json
import os
import subprocess
import sys
import time

ALG_LABELS = {
    1: "Unified-Exact", 2: "Unified-Appro", 3: "Korr-Exact", 4: "Korr-Appro1",
    5: "Korr-Appro2", 6: "Vesp-Exact", 7: "Vesp-Appro", 8: "Korr-Sum-Exact",
    9: "Korr-Sum-Appro", 32: "Korr-Exact-new", 52: "Korr-Appro2-new",
    82: "Sum-Exact-new",
}

# Cost measures under which each exact algorithm returns the optimum; the
# approximation ratio of a cell is taken against the first of these that ran.
EXACT_FOR = {
    1: {1, 2, 3, 4, 5, 6, 7}, 3: {1, 2}, 6: {1, 2}, 32: {1, 2, 5, 6, 7},
    8: {3}, 82: {3},
}

TIMEOUT_STOP = "Total number of time out exceeds 5! Exit instance."

CSV_FIELDS = [
    "cell", "dataset", "alg", "alg_label", "cost_measure", "q_key_n", "low",
    "high", "q_set_size", "seed", "status", "message", "queries_answered",
    "aver_cost", "aver_size", "build_time", "q_time", "memory_mb",
    "tree_memory_mb", "ratio", "ratio_against",
]


def load_grid(path):
    with open(path) as f:
        grid = json.load(f)
    base = os.path.dirname(os.path.abspath(path))
    for key in ("datasets", "algorithms", "cost_measures", "q_key_n"):
        if not grid.get(key):
            sys.exit("sweep: the grid needs a non-empty list '%s'" % key)
    grid.setdefault("windows", [[0, 100]])
    grid.setdefault("q_set_size", 10)
    grid.setdefault("seed", 1)
    grid.setdefault("timeout", 3600)
    for ds in grid["datasets"]:
        for key in ("name", "loc_file", "doc_file"):
            if key not in ds:
                sys.exit("sweep: dataset entry without '%s': %r" % (key, ds))
        for key in ("loc_file", "doc_file"):
            ds[key] = os.path.normpath(os.path.join(base, ds[key]))
        ds.setdefault("dim", 2)
        ds.setdefault("key_n", 0)
        if "obj_n" not in ds:
            with open(ds["loc_file"]) as f:
                ds["obj_n"] = sum(1 for line in f if line.strip())
    return grid


def write_config(folder, ds, alg, cost, q_key_n, low, high, q_set_size,
                 seed, tree_tag, tree_file):
    lines = [
        "%d" % cost, "%d" % alg,
        "%d %d %s" % (ds["dim"], ds["obj_n"], ds["loc_file"]),
        "%d %s" % (ds["key_n"], ds["doc_file"]),
        "%d %s" % (tree_tag, tree_file),
        "%d %d" % (q_key_n, q_set_size),
        "%d %d" % (low, high),
        "%d" % seed,
    ]
    with open(os.path.join(folder, "config.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def run_mexo(mexo, folder, timeout):
    """Runs mexo in folder; returns (exit status or None, stdout, stderr)."""
    with open(os.path.join(folder, "stdout.txt"), "w") as out, \
            open(os.path.join(folder, "stderr.txt"), "w") as err:
        try:
            rc = subprocess.run([mexo], cwd=folder, stdout=out, stderr=err,
                                timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            rc = None
    with open(os.path.join(folder, "stdout.txt")) as f:
        stdout = f.read()
    with open(os.path.join(folder, "stderr.txt")) as f:
        stderr = f.read()
    return rc, stdout, stderr


def last_line(text):
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    return lines[-1] if lines else ""


def read_stat(folder):
    """The figures of stat.txt, or {} when no query was answered."""
    path = os.path.join(folder, "stat.txt")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        v = [l.strip() for l in f if l.strip()]
    if len(v) < 5:
        return {}
    return {"aver_cost": float(v[0]), "build_time": float(v[1]),
            "q_time": float(v[2]), "memory_mb": float(v[3]),
            "tree_memory_mb": float(v[4])}


def read_results(folder):
    """Per-query (answer size, cost) pairs from result.txt."""
    path = os.path.join(folder, "result.txt")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        lines = f.read().split("\n")
    answers = []
    i = 0
    while i < len(lines):
        if lines[i].startswith("Locations: "):
            size = int(lines[i + 2])
            cost = float(lines[i + 4 + size].split()[1])
            answers.append((size, cost))
            i += 5 + size
        else:
            i += 1
    return answers


def classify(rc, stdout, stderr):
    if rc is None:
        return "killed", "no end within the sweep's time limit"
    if TIMEOUT_STOP in stdout:
        return "time-out", TIMEOUT_STOP
    if rc != 0:
        return "failed", last_line(stderr) or last_line(stdout)
    return "ok", ""


def build_trees(grid, mexo, out):
    """Builds each dataset's tree once; returns name -> (tree file, error)."""
    trees = {}
    for ds in grid["datasets"]:
        folder = os.path.join(out, "trees", ds["name"])
        os.makedirs(folder, exist_ok=True)
        tree_file = os.path.join(folder, "tree.txt")
        write_config(folder, ds, grid["algorithms"][0],
                     grid["cost_measures"][0], grid["q_key_n"][0],
                     grid["windows"][0][0], grid["windows"][0][1], 0,
                     grid["seed"], 0, tree_file)
        print("building the tree of %s ..." % ds["name"], flush=True)
        start = time.time()
        rc, stdout, stderr = run_mexo(mexo, folder, grid["timeout"])
        error = ""
        if rc != 0 or not os.path.exists(tree_file):
            error = "tree build failed: " + (last_line(stderr) or
                                             last_line(stdout))
        print("  %s in %.1f s" % (error or "done", time.time() - start),
              flush=True)
        trees[ds["name"]] = (tree_file, error)
    return trees


def grid_cells(grid):
    for ds in grid["datasets"]:
        for low, high in grid["windows"]:
            for cost in grid["cost_measures"]:
                for q_key_n in grid["q_key_n"]:
                    for alg in grid["algorithms"]:
                        yield ds, alg, cost, q_key_n, low, high


def run_cell(grid, mexo, out, index, cell, trees):
    ds, alg, cost, q_key_n, low, high = cell
    name = "%03d_%s_a%d_c%d_k%d_w%d-%d" % (index, ds["name"], alg, cost,
                                           q_key_n, low, high)
    folder = os.path.join(out, "cells", name)
    os.makedirs(folder, exist_ok=True)
    row = {"cell": name, "dataset": ds["name"], "alg": alg,
           "alg_label": ALG_LABELS.get(alg, "?"), "cost_measure": cost,
           "q_key_n": q_key_n, "low": low, "high": high,
           "q_set_size": grid["q_set_size"], "seed": grid["seed"]}
    tree_file, error = trees[ds["name"]]
    if error:
        row.update(status="failed", message=error, queries_answered=0)
        return row, []
    write_config(folder, ds, alg, cost, q_key_n, low, high,
                 grid["q_set_size"], grid["seed"], 1, tree_file)
    rc, stdout, stderr = run_mexo(mexo, folder, grid["timeout"])
    status, message = classify(rc, stdout, stderr)
    answers = read_results(folder)
    row.update(status=status, message=message,
               queries_answered=len(answers))
    row.update(read_stat(folder))
    if answers:
        row["aver_size"] = sum(s for s, _ in answers) / len(answers)
    return row, answers


def cost_ratio(costs, exact_costs):
    """Average per-query ratio over the queries both cells answered."""
    pairs = [(c, e) for c, e in zip(costs, exact_costs) if e > 0]
    if not pairs:
        return None
    return sum(c / e for c, e in pairs) / len(pairs)


def add_ratios(rows, answers):
    """Fills ratio/ratio_against from an exact cell of the same queries."""
    exact = {}
    for row in rows:
        key = (row["dataset"], row["cost_measure"], row["q_key_n"],
               row["low"], row["high"])
        if (row["status"] == "ok" and
                row["cost_measure"] in EXACT_FOR.get(row["alg"], ())):
            exact.setdefault(key, row)
    for row in rows:
        key = (row["dataset"], row["cost_measure"], row["q_key_n"],
               row["low"], row["high"])
        ref = exact.get(key)
        if ref is None or not answers[row["cell"]]:
            continue
        ratio = cost_ratio([c for _, c in answers[row["cell"]]],
                           [c for _, c in answers[ref["cell"]]])
        if ratio is not None:
            row["ratio"] = "%.6f" % ratio
            row["ratio_against"] = ref["alg"]


def progress_line(index, total, row):
    line = "[%d/%d] %s alg %d (%s) measure %d q_key_n %d window %d-%d: %s" % (
        index, total, row["dataset"], row["alg"], row["alg_label"],
        row["cost_measure"], row["q_key_n"], row["low"], row["high"],
        row["status"])
    if "aver_cost" in row:
        line += ", %d queries, cost %.4f, %.6f s/query" % (
            row["queries_answered"], row["aver_cost"], row["q_time"])
    if row["message"]:
        line += " (%s)" % row["message"]
    return line


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("grid", help="JSON description of the grid")
    ap.add_argument("--out", default="sweep-out", help="output folder")
    ap.add_argument("--mexo", default=os.path.join(here, "..", "build", "mexo"),
                    help="path of the mexo executable")
    ap.add_argument("--no-plot", action="store_true", help="skip the plots")
    args = ap.parse_args()

    mexo = os.path.abspath(args.mexo)
    if not os.access(mexo, os.X_OK):
        sys.exit("sweep: no mexo executable at %s (build it first)" % mexo)
    grid = load_grid(args.grid)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)

    trees = build_trees(grid, mexo, out)
    cells = list(grid_cells(grid))
    rows, answers = [], {}
    for i, cell in enumerate(cells, 1):
        row, cell_answers = run_cell(grid, mexo, out, i, cell, trees)
        rows.append(row)
        answers[row["cell"]] = cell_answers
        print(progress_line(i, len(cells), row), flush=True)
    add_ratios(rows, answers)

    csv_path = os.path.join(out, "results.csv")
    with open(csv_path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=CSV_FIELDS, restval="")
        writer.writeheader()
        writer.writerows(rows)
    print("results: %s" % csv_path)
    if not args.no_plot:
        subprocess.run([sys.executable, os.path.join(here, "plot.py"),
                        csv_path, "--out", os.path.join(out, "plots")],
                       check=True)


if __name__ == "__main__":
    main()
