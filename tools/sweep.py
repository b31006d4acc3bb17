#!/usr/bin/env python3
"""Run mexo over a grid of experiment settings and collect the figures.

The grid is a JSON file (see tools/example_sweep.json and the README).  It is
checked whole before anything runs.  Each dataset's tree is built once, in a
step of its own; then every cell (dataset x algorithm x cost measure x
q_key_n x keyword window x seed) runs mexo on the saved tree in a fresh
folder, several at a time (--jobs), locally or as one Slurm job array
(--backend slurm).  A row of results.csv is written as each cell finishes, so
an interrupted sweep keeps what it finished and --resume runs only the rest.
At the end the exact algorithms' costs are cross-checked, every cell's cost
ratio to the exact answer is filled in, summary.csv gives the spread over
the seeds and tools/plot.py draws the plots.  The exit status is 0 only when
every cell ran to its end and no cross-check failed; 2 means a bad grid and
130 an interrupted sweep.
"""

import argparse
import csv
import datetime
import difflib
import hashlib
import json
import math
import os
import platform
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

MEASURE_NAMES = {1: "MaxMax", 2: "MaxMax2", 3: "Sum", 4: "max", 5: "MinMax",
                 6: "MinMax2", 7: "SumMax", 8: "SumMax2"}

GRID_KEYS = {"datasets", "algorithms", "cost_measures", "q_key_n", "windows",
             "q_set_size", "seed", "seeds", "timeout", "tree_timeout",
             "exclude"}
DATASET_KEYS = {"name", "loc_file", "doc_file", "obj_n", "key_n", "dim"}
EXCLUDE_KEYS = {"dataset", "alg", "cost_measure", "q_key_n", "window", "seed"}
SAFE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*\Z")
LIMIT = re.compile(r"([a-z_]+)(<=|>=|<|>|==)(-?\d+)\Z")

TIMEOUT_STOP = "Total number of time out exceeds 5! Exit instance."
# The exact node-set search gives up on a query after this many CPU seconds
# and answers with its best set so far: such a query is no exact answer.
NODE_SET_LIMIT_S = 3600.0
# Costs are compared to a relative 1e-9: queries.csv prints twelve digits.
COST_TOLERANCE = 1e-9

FINISHED = ("ok", "failed", "time-out", "killed")
EXIT_GRID, EXIT_INTERRUPTED = 2, 130

CSV_FIELDS = [
    "cell", "dataset", "alg", "alg_label", "cost_measure", "measure_name",
    "q_key_n", "low", "high", "q_set_size", "seed", "timeout", "status",
    "message", "queries_answered", "cpu_mean", "cpu_median", "cpu_q1",
    "cpu_q3", "cpu_max", "cost_mean", "size_mean", "ratio_mean", "ratio_min",
    "ratio_against", "check", "load_time", "q_time", "memory_mb",
    "tree_memory_mb", "max_rss_mb", "run_cpu_s", "wall_s", "config_hash",
]
SUMMARY_FIELDS = [
    "dataset", "alg", "alg_label", "cost_measure", "measure_name", "q_key_n",
    "low", "high", "seeds", "cells_ok", "status", "queries", "cpu_q1",
    "cpu_median", "cpu_q3", "cpu_max", "cpu_mean", "cpu_mean_min",
    "cpu_mean_max", "cost_mean", "cost_mean_min", "cost_mean_max",
    "ratio_mean", "ratio_mean_min", "ratio_mean_max", "size_mean",
    "max_rss_mb",
]


class GridError(Exception):
    """The grid, the datasets or mexo cannot serve the sweep; one line each."""

    def __init__(self, problems):
        super().__init__("\n".join(problems))
        self.problems = problems


class Interrupted(Exception):
    """Ctrl-C or SIGTERM: stop starting cells, keep the rows written."""


# Set by the signal handler; the waiting loops look at it between waits, so
# a row is never cut short by an interruption.
STOP = threading.Event()


def check_stop():
    if STOP.is_set():
        raise Interrupted()


def pause(seconds):
    """Sleeps, but wakes at once and raises Interrupted when asked to stop."""
    if STOP.wait(seconds):
        raise Interrupted()


# ---------------------------------------------------------------- mexo ----

def mexo_output(mexo, flag):
    """Standard output of `mexo FLAG`, run in an empty folder so that an old
    mexo, which ignores its arguments, cannot run an experiment."""
    with tempfile.TemporaryDirectory() as empty:
        try:
            run = subprocess.run([mexo, flag], cwd=empty, capture_output=True,
                                 text=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired) as e:
            raise GridError(["%s %s: %s" % (mexo, flag, e)])
    if run.returncode != 0:
        raise GridError(["%s %s exited with status %d (%s): a mexo from "
                         "before %s cannot serve the sweep" %
                         (mexo, flag, run.returncode,
                          last_line(run.stderr) or last_line(run.stdout),
                          flag)])
    return run.stdout


def parse_limit(text):
    m = LIMIT.match(text)
    if m is None:
        raise GridError(["cannot read the limit %r of mexo --list-algorithms"
                         % text])
    return m.group(1), m.group(2), int(m.group(3))


def parse_measures(text):
    return set() if text == "-" else {int(x) for x in text.split(",")}


def parse_algorithms(text):
    """alg number -> {label, accepts, exact, limits} from the TAB-separated
    table of `mexo --list-algorithms` (a header line, then one per alg)."""
    lines = [l for l in text.splitlines() if l.strip()]
    table = {}
    try:
        for line in lines[1:]:
            alg, label, accepts, exact, limits = line.split("\t")
            table[int(alg)] = {
                "label": label, "accepts": parse_measures(accepts),
                "exact": parse_measures(exact),
                "limits": [] if limits == "-" else
                [parse_limit(x) for x in limits.split(",")]}
    except ValueError:
        raise GridError(["cannot read mexo --list-algorithms: %r" % line])
    if not table:
        raise GridError(["mexo --list-algorithms lists no algorithm"])
    return table


def build_type_of(mexo):
    """CMAKE_BUILD_TYPE of the build folder holding mexo, when there is one."""
    cache = os.path.join(os.path.dirname(mexo), "CMakeCache.txt")
    try:
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "unknown"
    except OSError:
        pass
    return "unknown"


def describe_mexo(mexo):
    version = mexo_output(mexo, "--version").strip()
    commit = re.search(r"\b[0-9a-f]{7,40}\b", version)
    return {"path": mexo, "version": version,
            "commit": commit.group(0) if commit else "",
            "build_type": build_type_of(mexo),
            "algorithms": parse_algorithms(mexo_output(mexo,
                                                       "--list-algorithms"))}


# ---------------------------------------------------------------- grid ----

def is_int(x):
    return isinstance(x, int) and not isinstance(x, bool)


def int_list(grid, key, problems, least):
    v = grid.get(key)
    if not isinstance(v, list) or not v:
        problems.append("'%s' must be a non-empty list of integers" % key)
        return []
    bad = [x for x in v if not is_int(x) or x < least]
    if bad:
        problems.append("'%s' holds %s: integers of at least %d only" %
                        (key, ", ".join(map(json.dumps, bad)), least))
    if len(set(map(str, v))) != len(v):
        problems.append("'%s' repeats a value" % key)
    return [x for x in v if is_int(x) and x >= least]


def number(grid, key, default, problems, integer=False):
    v = grid.get(key, default)
    ok = is_int(v) if integer else (is_int(v) or isinstance(v, float))
    if not ok or v <= 0:
        problems.append("'%s' must be a positive %s, not %s" %
                        (key, "integer" if integer else "number",
                         json.dumps(v)))
        return default
    return v


def unknown_keys(obj, allowed, where, problems):
    for key in obj:
        if key not in allowed:
            near = difflib.get_close_matches(key, sorted(allowed), 1)
            problems.append("unknown key '%s' in %s%s" % (
                key, where, " (did you mean '%s'?)" % near[0] if near else ""))


def count_records(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if line.strip())


def file_stamp(path):
    st = os.stat(path)
    return [path, st.st_size, st.st_mtime_ns]


def check_dataset(ds, base, problems):
    """The dataset entry with absolute paths and defaults, or None."""
    if not isinstance(ds, dict):
        problems.append("a dataset entry must be an object: %s" %
                        json.dumps(ds))
        return None
    name = ds.get("name")
    where = "dataset %s" % json.dumps(name)
    unknown_keys(ds, DATASET_KEYS, where, problems)
    if not isinstance(name, str) or not SAFE_NAME.match(name):
        problems.append("%s: a name is letters, digits, '.', '_' and '-', "
                        "starting with a letter or digit" % where)
    out = {"name": name, "dim": ds.get("dim", 2), "key_n": ds.get("key_n", 0)}
    for key, least in (("dim", 1), ("key_n", 0)):
        if not is_int(out[key]) or out[key] < least:
            problems.append("%s: '%s' must be an integer of at least %d" %
                            (where, key, least))
    for key in ("loc_file", "doc_file"):
        path = ds.get(key)
        if not isinstance(path, str) or not path:
            problems.append("%s: '%s' (a path) is missing" % (where, key))
            continue
        path = os.path.normpath(os.path.join(base, path))
        if not os.path.isfile(path) or not os.access(path, os.R_OK):
            problems.append("%s: %s %s is not a readable file" %
                            (where, key, path))
        out[key] = path
    if "loc_file" in out and os.path.isfile(out["loc_file"]):
        records = count_records(out["loc_file"])
        out["obj_n"] = ds.get("obj_n", records)
        if not is_int(out["obj_n"]) or not 1 <= out["obj_n"] <= records:
            problems.append("%s: obj_n %s must be between 1 and the %d "
                            "records of %s" % (where, json.dumps(out["obj_n"]),
                                               records, out["loc_file"]))
    return out


def check_windows(grid, problems):
    windows = grid.get("windows", [[0, 100]])
    good = []
    if not isinstance(windows, list) or not windows:
        problems.append("'windows' must be a non-empty list of [low, high]")
        return good
    for w in windows:
        if (isinstance(w, list) and len(w) == 2 and all(map(is_int, w)) and
                0 <= w[0] <= w[1] <= 100):
            good.append(tuple(w))
        else:
            problems.append("window %s must be [low, high] with 0 <= low <= "
                            "high <= 100" % json.dumps(w))
    if len(set(good)) != len(good):
        problems.append("'windows' repeats a window")
    return good


def check_seeds(grid, problems):
    if "seed" in grid and "seeds" in grid:
        problems.append("give either 'seed' or 'seeds', not both")
    if "seeds" in grid:
        return int_list(grid, "seeds", problems, 0)
    seed = grid.get("seed", 1)
    if not is_int(seed) or seed < 0:
        problems.append("'seed' must be a non-negative integer")
        return [1]
    return [seed]


def check_excludes(grid, problems):
    excludes = grid.get("exclude", [])
    if not isinstance(excludes, list) or not all(
            isinstance(e, dict) and e for e in excludes):
        problems.append("'exclude' must be a list of non-empty objects")
        return []
    for e in excludes:
        unknown_keys(e, EXCLUDE_KEYS, "an 'exclude' entry", problems)
    return excludes


def excluded(cell, excludes):
    items = {"dataset": cell["dataset"], "alg": cell["alg"],
             "cost_measure": cell["cost_measure"], "q_key_n": cell["q_key_n"],
             "window": [cell["low"], cell["high"]], "seed": cell["seed"]}
    return any(all(items.get(k) == v for k, v in e.items()) for e in excludes)


def refusal(table, cell, ds):
    """Why mexo refuses the cell, or None."""
    info = table[cell["alg"]]
    items = dict(cell, obj_n=ds["obj_n"], dim=ds["dim"], key_n=ds["key_n"])
    if cell["cost_measure"] not in info["accepts"]:
        return "algorithm %d does not serve cost measure %d" % (
            cell["alg"], cell["cost_measure"])
    ops = {"<=": lambda a, b: a <= b, ">=": lambda a, b: a >= b,
           "<": lambda a, b: a < b, ">": lambda a, b: a > b,
           "==": lambda a, b: a == b}
    for item, op, value in info["limits"]:
        if item not in items:
            return "algorithm %d has the limit %s%s%d on an item the sweep " \
                "does not know" % (cell["alg"], item, op, value)
        if not ops[op](items[item], value):
            return "algorithm %d needs %s%s%d, not %d" % (
                cell["alg"], item, op, value, items[item])
    return None


def load_grid(path, table):
    """The checked grid: datasets, the cell list and the settings.  Raises
    GridError with every problem found."""
    try:
        with open(path) as f:
            grid = json.load(f)
    except OSError as e:
        raise GridError(["cannot read the grid %s: %s" % (path, e.strerror)])
    except json.JSONDecodeError as e:
        raise GridError(["%s is not JSON: %s at line %d column %d" %
                         (path, e.msg, e.lineno, e.colno)])
    if not isinstance(grid, dict):
        raise GridError(["%s must hold a JSON object" % path])
    problems = []
    unknown_keys(grid, GRID_KEYS, "the grid", problems)
    algs = int_list(grid, "algorithms", problems, 1)
    measures = int_list(grid, "cost_measures", problems, 1)
    ks = int_list(grid, "q_key_n", problems, 1)
    for alg in algs:
        if alg not in table:
            problems.append("algorithm %d is not one of mexo's: %s" %
                            (alg, " ".join(map(str, sorted(table)))))
    for m in measures:
        if m not in MEASURE_NAMES:
            problems.append("cost measure %d is not one of 1 to 8" % m)
    settings = {
        "windows": check_windows(grid, problems),
        "seeds": check_seeds(grid, problems),
        "q_set_size": number(grid, "q_set_size", 10, problems, True),
        "timeout": number(grid, "timeout", 3600, problems),
        "tree_timeout": number(grid, "tree_timeout", 3600, problems),
    }
    excludes = check_excludes(grid, problems)
    base = os.path.dirname(os.path.abspath(path))
    raw = grid.get("datasets")
    datasets = []
    if not isinstance(raw, list) or not raw:
        problems.append("'datasets' must be a non-empty list")
    else:
        datasets = [d for d in (check_dataset(d, base, problems) for d in raw)
                    if d is not None]
        names = [d["name"] for d in datasets]
        for name in sorted({n for n in names if names.count(n) > 1}, key=str):
            problems.append("dataset name %s is used twice" % json.dumps(name))
    if problems:
        raise GridError(problems)
    cells = make_cells(datasets, algs, measures, ks, settings, excludes)
    by_name = {d["name"]: d for d in datasets}
    refused = [(c["cell"], refusal(table, c, by_name[c["dataset"]]))
               for c in cells]
    refused = ["%s: %s" % r for r in refused if r[1]]
    if refused:
        raise GridError(refused + [
            "leave such cells out with an 'exclude' entry, e.g. "
            "{\"alg\": 32, \"cost_measure\": 3}"])
    if not cells:
        raise GridError(["the grid has no cell left after 'exclude'"])
    return {"datasets": datasets, "cells": cells, "settings": settings,
            "grid": grid, "path": os.path.abspath(path)}


def make_cells(datasets, algs, measures, ks, settings, excludes):
    cells = []
    for ds in datasets:
        for low, high in settings["windows"]:
            for m in measures:
                for k in ks:
                    for alg in algs:
                        for seed in settings["seeds"]:
                            cell = {
                                "dataset": ds["name"], "alg": alg,
                                "cost_measure": m, "q_key_n": k, "low": low,
                                "high": high, "seed": seed,
                                "q_set_size": settings["q_set_size"],
                                "timeout": settings["timeout"]}
                            cell["cell"] = "%s_a%d_m%d_k%d_w%d-%d_s%d" % (
                                ds["name"], alg, m, k, low, high, seed)
                            if not excluded(cell, excludes):
                                cells.append(cell)
    for i, cell in enumerate(cells):
        cell["index"] = i
    return cells


def dataset_stamp(ds, version):
    """Everything a tree depends on: the files' sizes and times, the items of
    config.txt and the mexo version."""
    return {"loc_file": file_stamp(ds["loc_file"]),
            "doc_file": file_stamp(ds["doc_file"]), "obj_n": ds["obj_n"],
            "dim": ds["dim"], "key_n": ds["key_n"], "mexo": version}


def config_hash(cell, stamp):
    items = {k: cell[k] for k in ("dataset", "alg", "cost_measure", "q_key_n",
                                  "low", "high", "seed", "q_set_size",
                                  "timeout")}
    items["data"] = stamp
    text = json.dumps(items, sort_keys=True)
    return hashlib.sha256(text.encode()).hexdigest()[:16]


# ------------------------------------------------------------ folders ----

def write_config(folder, items):
    """config.txt from (cost, alg, dim, obj_n, loc, key_n, doc, tree_tag,
    tree, q_key_n, q_set_size, low, high, seed); paths are relative to the
    folder, so neither the length nor the characters of --out matter."""
    with open(os.path.join(folder, "config.txt"), "w") as f:
        f.write("%d\n%d\n%d %d %s\n%d %s\n%d %s\n%d %d\n%d %d\n%d\n" %
                tuple(items))


def dataset_folder(out, name):
    return os.path.join(out, "datasets", name)


def link_dataset(out, ds):
    """datasets/NAME/ with links to the data files and the tree's place."""
    folder = dataset_folder(out, ds["name"])
    os.makedirs(folder, exist_ok=True)
    for key, link in (("loc_file", "loc.txt"), ("doc_file", "doc.txt")):
        path = os.path.join(folder, link)
        if os.path.lexists(path):
            os.remove(path)
        os.symlink(ds[key], path)
    return folder


def fresh_folder(path):
    if os.path.lexists(path):
        shutil.rmtree(path)
    os.makedirs(path)


def tree_task(out, ds, table, settings):
    """The tree step of a dataset: a run with no queries under an algorithm
    and measure that every algorithm accepts (query generation still checks
    the keywords, with the widest window and one keyword)."""
    common = set.intersection(*(t["accepts"] for t in table.values()))
    measure = min(common) if common else min(table[min(table)]["accepts"])
    alg = next(a for a in sorted(table) if measure in table[a]["accepts"])
    folder = os.path.join(dataset_folder(out, ds["name"]), "build")
    return {"kind": "tree", "name": ds["name"], "folder": folder,
            "timeout": settings["tree_timeout"],
            "config": (measure, alg, ds["dim"], ds["obj_n"], "../loc.txt",
                       ds["key_n"], "../doc.txt", 0, "../tree.txt", 1, 0, 0,
                       100, 1)}


def cell_task(out, ds, cell):
    rel = os.path.join("..", "..", "datasets", ds["name"])
    return {"kind": "cell", "name": cell["cell"],
            "folder": os.path.join(out, "cells", cell["cell"]),
            "timeout": cell["timeout"], "q_set_size": cell["q_set_size"],
            "config": (cell["cost_measure"], cell["alg"], ds["dim"],
                       ds["obj_n"], os.path.join(rel, "loc.txt"), ds["key_n"],
                       os.path.join(rel, "doc.txt"), 1,
                       os.path.join(rel, "tree.txt"), cell["q_key_n"],
                       cell["q_set_size"], cell["low"], cell["high"],
                       cell["seed"])}


# ------------------------------------------------------------- a task ----

def last_line(text):
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    return lines[-1] if lines else ""


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def run_mexo(mexo, folder, timeout, stop):
    """Runs mexo in folder with its output in stdout.txt and stderr.txt.
    Returns (exit status, negative for a signal; its resource usage; wall
    seconds; how): how is "end", "limit" (killed at the time limit) or
    "stop" (killed because the sweep stops).  Polling wait4 lets the thread
    that kills the process group be the one that reaps it."""
    with open(os.path.join(folder, "stdout.txt"), "wb") as out, \
            open(os.path.join(folder, "stderr.txt"), "wb") as err:
        start = time.monotonic()
        proc = subprocess.Popen([mexo], cwd=folder, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL,
                                start_new_session=True)
    how, pause = "end", 0.005
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        over = time.monotonic() - start > timeout
        if how == "end" and (over or (stop is not None and stop.is_set())):
            how = "limit" if over else "stop"
            os.killpg(proc.pid, signal.SIGKILL)
        time.sleep(pause)
        pause = min(pause * 2, 0.1)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, usage, time.monotonic() - start, how


def classify(rc, how, folder, timeout):
    stdout = read_text(os.path.join(folder, "stdout.txt"))
    stderr = read_text(os.path.join(folder, "stderr.txt"))
    if how == "limit":
        return "killed", "no end within the time limit of %g s" % timeout
    if rc < 0:
        return "failed", "mexo ended by signal %s %s" % (
            signal.Signals(-rc).name, last_line(stderr)).strip()
    if TIMEOUT_STOP in stdout:
        return "time-out", TIMEOUT_STOP
    if rc != 0:
        return "failed", (last_line(stderr) or last_line(stdout) or
                          "mexo exited with status %d" % rc)
    return "ok", ""


def read_query_rows(folder):
    """Rows of a cell's queries.csv (a line cut short by a kill is left out)."""
    rows = []
    try:
        with open(os.path.join(folder, "queries.csv"), newline="") as f:
            for r in csv.DictReader(f):
                try:
                    rows.append({"query": int(r["query"]),
                                 "keywords": r["keywords"],
                                 "location": r["location"],
                                 "answer_ids": r["answer_ids"],
                                 "size": int(r["answer_size"]),
                                 "cost": float(r["cost"]),
                                 "cpu": float(r["cpu_seconds"])})
                except (TypeError, ValueError, KeyError):
                    break
    except OSError:
        pass
    return rows


def read_stat(folder):
    """The labelled figures of stat.txt; {} when no query was answered."""
    values = read_text(os.path.join(folder, "stat.txt")).split()
    try:
        v = [float(x) for x in values]
    except ValueError:
        return {}
    if len(v) != 5:
        return {}
    return {"load_time": v[1], "q_time": v[2], "memory_mb": v[3],
            "tree_memory_mb": v[4]}


def quantile(sorted_values, p):
    """Linear interpolation between the closest ranks."""
    pos = p * (len(sorted_values) - 1)
    lo = int(math.floor(pos))
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (
        pos - lo)


def spread(values):
    """Mean, quartiles and maximum of a non-empty list."""
    s = sorted(values)
    return {"mean": sum(s) / len(s), "q1": quantile(s, 0.25),
            "median": quantile(s, 0.5), "q3": quantile(s, 0.75), "max": s[-1]}


def query_figures(rows):
    if not rows:
        return {"queries_answered": 0}
    cpu = spread([r["cpu"] for r in rows])
    return {"queries_answered": len(rows), "cpu_mean": cpu["mean"],
            "cpu_median": cpu["median"], "cpu_q1": cpu["q1"],
            "cpu_q3": cpu["q3"], "cpu_max": cpu["max"],
            "cost_mean": sum(r["cost"] for r in rows) / len(rows),
            "size_mean": sum(r["size"] for r in rows) / len(rows)}


def run_task(mexo, task, stop=None):
    """Runs one tree step or cell in a fresh folder.  Returns its outcome
    (also written to outcome.json there), or None when stopped."""
    folder = task["folder"]
    fresh_folder(folder)
    write_config(folder, task["config"])
    rc, usage, wall, how = run_mexo(mexo, folder, task["timeout"], stop)
    if how == "stop":
        return None
    status, message = classify(rc, how, folder, task["timeout"])
    outcome = {"status": status, "message": message, "exit": rc,
               "wall_s": wall, "run_cpu_s": usage.ru_utime + usage.ru_stime,
               "max_rss_mb": usage.ru_maxrss / 1024.0}
    if task["kind"] == "tree":
        if status == "ok" and not os.path.isfile(
                os.path.join(folder, "..", "tree.txt")):
            outcome.update(status="failed", message="no tree file written")
    else:
        outcome.update(query_figures(read_query_rows(folder)))
        outcome.update(read_stat(folder))
        if status == "ok" and outcome["queries_answered"] != task["q_set_size"]:
            outcome.update(status="failed", message="%d of %d queries answered"
                           % (outcome["queries_answered"], task["q_set_size"]))
    write_json(os.path.join(folder, "outcome.json"), outcome)
    return outcome


def write_json(path, data):
    """Whole or not at all: a reader never sees half a file."""
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(data, f, indent=1, sort_keys=True)
        f.write("\n")
    os.replace(tmp, path)


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


# ------------------------------------------------------------ backends ----

def run_local(mexo, tasks, jobs, on_done):
    """Runs the tasks, jobs at a time; on_done(task, outcome) is called in
    this thread as each finishes.  Raises Interrupted on Ctrl-C or SIGTERM
    after killing the running mexo processes."""
    stop = STOP
    done = queue.Queue()
    pending = list(reversed(tasks))
    lock = threading.Lock()

    def worker():
        while not stop.is_set():
            with lock:
                if not pending:
                    return
                task = pending.pop()
            try:
                outcome = run_task(mexo, task, stop)
            except Exception as e:  # reported as the task's failure
                outcome = {"status": "failed", "message": "sweep: %s" % e}
            done.put((task, outcome))

    threads = [threading.Thread(target=worker, daemon=True)
               for _ in range(min(jobs, len(tasks)))]
    for t in threads:
        t.start()
    try:
        reported = 0
        while reported < len(tasks):
            check_stop()
            try:
                task, outcome = done.get(timeout=0.1)
            except queue.Empty:
                continue
            reported += 1
            if outcome is not None:
                on_done(task, outcome)
    except BaseException:
        stop.set()
        raise
    finally:
        for t in threads:
            t.join()


def slurm_minutes(seconds):
    """The task's time limit in Slurm's whole minutes; the task itself stops
    mexo at the exact limit and reports it, the margin lets it do so."""
    return int(math.ceil(seconds / 60.0)) + 1


def run_slurm(mexo, tasks, out, on_done, options, throttle):
    """Submits the tasks as one job array of the same time limit, then
    reports outcomes as their outcome.json files appear.  A task that ends
    without one (killed by Slurm, a node lost) is reported failed, or killed
    when Slurm stopped it at its time limit."""
    if not tasks:
        return
    for t in tasks:  # no outcome of an earlier run may pass for this one's
        fresh_folder(t["folder"])
    folder = os.path.join(out, "slurm")
    os.makedirs(folder, exist_ok=True)
    stamp = "%d" % (time.time() * 1000)
    plan = os.path.join(folder, "plan-%s.json" % stamp)
    write_json(plan, {"mexo": mexo, "tasks": tasks})
    script = os.path.join(folder, "task-%s.sh" % stamp)
    with open(script, "w") as f:
        f.write("#!/bin/sh\nexec %s %s --task %s \"$SLURM_ARRAY_TASK_ID\"\n" %
                (shell_word(sys.executable), shell_word(os.path.abspath(
                    __file__)), shell_word(plan)))
    limit = max(t["timeout"] for t in tasks)
    array = "0-%d" % (len(tasks) - 1) + ("%%%d" % throttle if throttle else "")
    cmd = ["sbatch", "--parsable", "--array=" + array,
           "--time=%d" % slurm_minutes(limit), "--job-name=mexo-sweep",
           "--cpus-per-task=1",
           "--output=" + os.path.join(folder, "%A_%a.out")] + options + [script]
    sub = subprocess.run(cmd, capture_output=True, text=True)
    if sub.returncode != 0:
        raise GridError(["sbatch failed: %s" % (last_line(sub.stderr) or
                                                 last_line(sub.stdout))])
    job = sub.stdout.strip().split(";")[0]
    print("slurm: job array %s, %d tasks" % (job, len(tasks)), flush=True)
    try:
        wait_for_array(job, tasks, folder, on_done)
    except Interrupted:
        subprocess.run(["scancel", job], capture_output=True)
        raise


def wait_for_array(job, tasks, folder, on_done):
    left = dict(enumerate(tasks))
    while left:
        for i, task in sorted(left.items()):
            outcome = read_json(os.path.join(task["folder"], "outcome.json"))
            if outcome is not None:
                on_done(task, outcome)
                del left[i]
        if not left:
            return
        if not array_running(job):
            pause(1)  # an outcome written just before the task ended
            for i, task in sorted(left.items()):
                outcome = read_json(os.path.join(task["folder"],
                                                 "outcome.json"))
                on_done(task, outcome or lost_task(job, i, folder))
            return
        pause(1)


def array_running(job):
    """False once Slurm lists no task of the array; a failed query (the
    controller busy) counts as running, unless the job is gone."""
    q = subprocess.run(["squeue", "-h", "-r", "-j", job, "-o", "%i"],
                       capture_output=True, text=True)
    if q.returncode != 0:
        return "Invalid job id" not in q.stderr
    return q.stdout.strip() != ""


def lost_task(job, index, folder):
    log = os.path.join(folder, "%s_%d.out" % (job, index))
    text = read_text(log)
    if "DUE TO TIME LIMIT" in text:
        return {"status": "killed", "message": "Slurm stopped the task at "
                "its time limit (%s)" % log}
    return {"status": "failed", "message": "the Slurm task ended without a "
            "result: %s (%s)" % (last_line(text) or "no output", log)}


def shell_word(s):
    return "'" + s.replace("'", "'\\''") + "'"


def task_main(plan_path, index):
    """Entry of one array task: runs task number index of the plan."""
    plan = read_json(plan_path)
    run_task(plan["mexo"], plan["tasks"][index])
    return 0


# ------------------------------------------------------------- results ----

def format_value(v):
    if isinstance(v, float):
        return "%.9g" % v
    return "" if v is None else str(v)


class ResultsFile:
    """results.csv, a row appended and flushed as each cell finishes."""

    def __init__(self, path, rows):
        self.path = path
        self.f = open(path, "w", newline="")
        self.writer = csv.DictWriter(self.f, fieldnames=CSV_FIELDS,
                                     restval="", extrasaction="ignore")
        self.writer.writeheader()
        for row in rows:
            self.add(row)

    def add(self, row):
        self.writer.writerow({k: format_value(v) for k, v in row.items()})
        self.f.flush()

    def close(self):
        self.f.close()


def read_results(path):
    try:
        with open(path, newline="") as f:
            return [r for r in csv.DictReader(f)
                    if r.get("config_hash") and None not in r.values()]
    except OSError:
        return []


def write_csv(path, fields, rows):
    tmp = path + ".tmp"
    with open(tmp, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=fields, restval="",
                                extrasaction="ignore")
        writer.writeheader()
        for row in rows:
            writer.writerow({k: format_value(v) for k, v in row.items()})
    os.replace(tmp, path)


def cell_row(cell, table, chash, outcome):
    row = {k: cell[k] for k in ("cell", "dataset", "alg", "cost_measure",
                                "q_key_n", "low", "high", "q_set_size",
                                "seed", "timeout")}
    row.update(alg_label=table[cell["alg"]]["label"],
               measure_name=MEASURE_NAMES[cell["cost_measure"]],
               config_hash=chash)
    row.update(outcome)
    return row


def progress_line(done, total, row):
    line = "[%d/%d] %s: %s" % (done, total, row["cell"], row["status"])
    if row.get("queries_answered"):
        line += ", %s queries, cost %.4f, median %.6f s/query" % (
            row["queries_answered"], float(row["cost_mean"]),
            float(row["cpu_median"]))
    if row.get("max_rss_mb"):
        line += ", peak RSS %.1f MB" % float(row["max_rss_mb"])
    if row.get("message"):
        line += " (%s)" % row["message"]
    return line


# ------------------------------------------------------- cross-checks ----

def same_queries_key(row):
    return (row["dataset"], int(row["cost_measure"]), int(row["q_key_n"]),
            int(row["low"]), int(row["high"]), int(row["seed"]))


def exact_costs(rows, answers, table):
    """query number -> {alg: cost} over the exact algorithms of one group."""
    costs = {}
    for row in rows:
        alg = int(row["alg"])
        if int(row["cost_measure"]) not in table[alg]["exact"]:
            continue
        for q in answers[row["cell"]]:
            if q["cpu"] >= NODE_SET_LIMIT_S:
                continue
            costs.setdefault(q["query"], {})[alg] = q["cost"]
    return costs


def close(a, b):
    return abs(a - b) <= COST_TOLERANCE * max(abs(a), abs(b), 1e-300)


def differing_queries(rows, answers):
    """Cells of one batch must have been asked the same queries."""
    flags, first = [], {}
    for row in rows:
        for q in answers[row["cell"]]:
            seen_row, seen = first.setdefault(q["query"], (row, q))
            if (seen["keywords"], seen["location"]) != (q["keywords"],
                                                        q["location"]):
                flags.append((row, "query %d differs from that of %s" %
                              (q["query"], seen_row["cell"])))
    return flags


def disagreements(rows, costs):
    """Every exact cell of a query whose exact costs differ is flagged."""
    flags = []
    for n, by_alg in sorted(costs.items()):
        if not close(min(by_alg.values()), max(by_alg.values())):
            text = "exact costs disagree on query %d: %s" % (n, ", ".join(
                "alg %d %.10g" % kv for kv in sorted(by_alg.items())))
            flags += [(row, text) for row in rows
                      if int(row["alg"]) in by_alg]
    return flags


def fill_ratios(rows, answers, costs):
    """Each cell's ratios to the least exact cost of each query; a cost
    below it is flagged."""
    flags = []
    against = " ".join(str(a) for a in sorted({a for n in costs
                                               for a in costs[n]}))
    for row in rows:
        ratios = []
        for q in answers[row["cell"]]:
            ref = min(costs.get(q["query"], {}).values(), default=None)
            if ref is None or (ref == 0 and q["cost"] != 0):
                continue
            ratios.append(1.0 if ref == 0 else q["cost"] / ref)
            if ratios[-1] < 1 and not close(q["cost"], ref):
                flags.append((row, "query %d costs %.10g, below the exact "
                              "%.10g (ratio %.6f)" % (q["query"], q["cost"],
                                                      ref, ratios[-1])))
        if ratios:
            row.update(ratio_mean=sum(ratios) / len(ratios),
                       ratio_min=min(ratios), ratio_against=against)
    return flags


def check_group(rows, answers, table):
    """Fills ratio_mean, ratio_min, ratio_against and check of the rows of
    one query batch; returns the flags raised."""
    costs = exact_costs(rows, answers, table)
    flags = (differing_queries(rows, answers) + disagreements(rows, costs) +
             fill_ratios(rows, answers, costs))
    for row, text in flags:
        row["check"] = "; ".join(filter(None, [row.get("check"), text]))
    return flags


def cross_check(rows, out, table):
    """Cross-checks every query batch; returns the flags as text lines."""
    answers = {r["cell"]: read_query_rows(os.path.join(out, "cells",
                                                       r["cell"]))
               if r["status"] in FINISHED else [] for r in rows}
    groups = {}
    for row in rows:
        row["check"] = ""
        for key in ("ratio_mean", "ratio_min", "ratio_against"):
            row[key] = ""
        groups.setdefault(same_queries_key(row), []).append(row)
    flags = []
    for key in sorted(groups):
        flags += ["%s: %s" % (r["cell"], t)
                  for r, t in check_group(groups[key], answers, table)]
    return flags, answers


# --------------------------------------------------------- summary.csv ----

def floats(rows, key):
    return [float(r[key]) for r in rows if r.get(key) not in ("", None)]


def summary_row(rows, answers):
    """The cells of one configuration, one per seed."""
    s = {k: rows[0][k] for k in ("dataset", "alg", "alg_label",
                                 "cost_measure", "measure_name", "q_key_n",
                                 "low", "high")}
    ok = sum(1 for r in rows if r["status"] == "ok")
    pooled = [q["cpu"] for r in rows for q in answers[r["cell"]]]
    s.update(seeds=len(rows), cells_ok=ok, queries=len(pooled))
    s["status"] = ("ok" if ok == len(rows) else "partial" if pooled else
                   next(r["status"] for r in rows if r["status"] != "ok"))
    for name in ("cpu_mean", "cost_mean", "ratio_mean"):
        v = floats(rows, name)
        if v:
            s[name] = sum(v) / len(v)
            s[name + "_min"], s[name + "_max"] = min(v), max(v)
    if pooled:
        cpu = spread(pooled)
        s.update(cpu_q1=cpu["q1"], cpu_median=cpu["median"],
                 cpu_q3=cpu["q3"], cpu_max=cpu["max"], cpu_mean=cpu["mean"])
    sizes, rss = floats(rows, "size_mean"), floats(rows, "max_rss_mb")
    if sizes:
        s["size_mean"] = sum(sizes) / len(sizes)
    if rss:
        s["max_rss_mb"] = max(rss)
    return s


def summary_rows(rows, answers):
    """One row per configuration over its seeds: the queries of every seed
    pooled for the quartiles and the mean CPU time, and the lowest and
    highest per-seed mean of CPU time, cost and ratio."""
    groups = {}
    for row in rows:
        key = (row["dataset"], int(row["alg"]), int(row["cost_measure"]),
               int(row["q_key_n"]), int(row["low"]), int(row["high"]))
        groups.setdefault(key, []).append(row)
    return [summary_row(groups[k], answers) for k in sorted(groups)]


# ------------------------------------------------------------ run.json ----

def cpu_model():
    for line in read_text("/proc/cpuinfo").splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(
        timespec="seconds")


def run_record(grid, info, args, jobs):
    return {
        "grid_file": grid["path"], "grid": grid["grid"],
        "datasets": grid["datasets"], "settings": grid["settings"],
        "seeds": grid["settings"]["seeds"], "cells": len(grid["cells"]),
        "mexo": {k: info[k] for k in ("path", "version", "commit",
                                      "build_type")},
        "host": socket.gethostname(), "cpu_model": cpu_model(),
        "cpu_count": os.cpu_count(), "platform": platform.platform(),
        "python": platform.python_version(), "backend": args.backend,
        "jobs": jobs, "resume": args.resume, "command": sys.argv,
        "started": now()}


# ---------------------------------------------------------------- main ----

class Sweep:
    """One sweep: the trees, then the cells, rows written as they finish."""

    def __init__(self, args, grid, info, out):
        self.args, self.grid, self.info, self.out = args, grid, info, out
        self.table = info["algorithms"]
        self.datasets = {d["name"]: d for d in grid["datasets"]}
        self.stamps = {n: dataset_stamp(d, info["version"])
                       for n, d in self.datasets.items()}
        self.rows = {}
        self.done = 0

    def run(self, tasks, on_done):
        if self.args.backend == "slurm":
            run_slurm(self.info["path"], tasks, self.out, on_done,
                      self.args.slurm_option, self.jobs())
        else:
            run_local(self.info["path"], tasks, self.jobs(), on_done)

    def jobs(self):
        """Cells at a time; for Slurm the array's limit (0: none)."""
        if self.args.backend == "slurm":
            return self.args.jobs
        return self.args.jobs or max(1, (os.cpu_count() or 2) // 2)

    def build_trees(self):
        """Builds the trees not already built for the same data and mexo;
        returns dataset name -> failure message ("" when built)."""
        failures, tasks = {}, []
        for name, ds in self.datasets.items():
            link_dataset(self.out, ds)
            record = read_json(os.path.join(dataset_folder(self.out, name),
                                            "tree.json"))
            if (self.args.resume and record and
                    record.get("stamp") == self.stamps[name] and
                    os.path.isfile(os.path.join(dataset_folder(self.out, name),
                                                "tree.txt"))):
                print("tree of %s: built before, kept" % name, flush=True)
                failures[name] = ""
            else:
                tasks.append(tree_task(self.out, ds, self.table,
                                       self.grid["settings"]))

        def on_done(task, outcome):
            name = task["name"]
            folder = dataset_folder(self.out, name)
            if outcome["status"] == "ok":
                write_json(os.path.join(folder, "tree.json"),
                           {"stamp": self.stamps[name], "outcome": outcome})
                failures[name] = ""
                print("tree of %s: built in %.1f s" % (name, outcome["wall_s"]),
                      flush=True)
            else:
                failures[name] = "the tree of dataset %s was not built: %s " \
                    "(see %s)" % (name, outcome["message"], task["folder"])
                print(failures[name], flush=True)

        for task in tasks:
            stale = os.path.join(dataset_folder(self.out, task["name"]),
                                 "tree.txt")
            if os.path.lexists(stale):
                os.remove(stale)
        self.run(tasks, on_done)
        return failures

    def finished_rows(self):
        """Rows of an earlier results.csv whose configuration is unchanged."""
        if not self.args.resume:
            return {}
        wanted = {c["cell"]: self.hash(c) for c in self.grid["cells"]}
        earlier = read_results(os.path.join(self.out, "results.csv"))
        kept = {r["cell"]: r for r in earlier if r["status"] in FINISHED and
                wanted.get(r["cell"]) == r["config_hash"]}
        if len(kept) < len(earlier):
            print("resume: %d earlier rows of another configuration or "
                  "unfinished are run again or dropped" %
                  (len(earlier) - len(kept)), flush=True)
        return kept

    def hash(self, cell):
        return config_hash(cell, self.stamps[cell["dataset"]])

    def run_cells(self, trees):
        cells = self.grid["cells"]
        self.rows = self.finished_rows()
        if self.rows:
            print("resume: %d of %d cells finished before, skipped" % (
                len(self.rows), len(cells)), flush=True)
        results = ResultsFile(os.path.join(self.out, "results.csv"),
                              [self.rows[c["cell"]] for c in cells
                               if c["cell"] in self.rows])
        self.done = len(self.rows)
        by_name = {c["cell"]: c for c in cells}

        def on_done(task, outcome):
            cell = by_name[task["name"]]
            row = cell_row(cell, self.table, self.hash(cell), outcome)
            self.rows[cell["cell"]] = row
            results.add(row)
            self.done += 1
            print(progress_line(self.done, len(cells), row), flush=True)

        try:
            tasks = []
            for cell in cells:
                if cell["cell"] in self.rows:
                    continue
                failure = trees[cell["dataset"]]
                if failure:
                    on_done({"name": cell["cell"]}, {
                        "status": "tree-failed", "message": failure,
                        "queries_answered": 0})
                else:
                    tasks.append(cell_task(
                        self.out, self.datasets[cell["dataset"]], cell))
            self.run(tasks, on_done)
        finally:
            results.close()

    def finish(self):
        """Cross-checks, rewrites results.csv in grid order with the ratios,
        writes summary.csv; returns the lines of the closing summary."""
        rows = [self.rows[c["cell"]] for c in self.grid["cells"]]
        flags, answers = cross_check(rows, self.out, self.table)
        write_csv(os.path.join(self.out, "results.csv"), CSV_FIELDS, rows)
        write_csv(os.path.join(self.out, "summary.csv"), SUMMARY_FIELDS,
                  summary_rows(rows, answers))
        bad = [r for r in rows if r["status"] != "ok"]
        lines = ["%d cells: %d ok, %d not" % (len(rows), len(rows) - len(bad),
                                              len(bad))]
        lines += failure_lines(bad)
        if flags:
            lines.append("%d cross-check flags:" % len(flags))
            lines += ["  " + f for f in flags]
        return lines, bool(bad or flags)


def failure_lines(rows):
    """One line per cell that did not finish; cells sharing a status and
    message (a dataset whose tree failed) share a line."""
    groups = {}
    for r in rows:
        groups.setdefault((r["status"], r["message"]), []).append(r["cell"])
    lines = []
    for (status, message), cells in groups.items():
        if len(cells) == 1:
            lines.append("  %s %s: %s" % (status, cells[0], message))
        else:
            lines.append("  %s, %d cells: %s" % (status, len(cells), message))
            lines += ["    " + c for c in cells]
    return lines


def parse_args(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("grid", help="JSON description of the grid")
    ap.add_argument("--out", default="sweep-out", help="output folder")
    ap.add_argument("--mexo", default=os.path.join(HERE, "..", "build",
                                                   "mexo"),
                    help="path of the mexo executable")
    ap.add_argument("--jobs", type=int, default=0,
                    help="cells at a time (local: default half the cores; "
                         "slurm: the array's limit of running tasks, "
                         "default none)")
    ap.add_argument("--resume", action="store_true",
                    help="keep the finished rows of results.csv whose "
                         "configuration is unchanged and run the rest")
    ap.add_argument("--backend", choices=("local", "slurm"), default="local")
    ap.add_argument("--slurm-option", action="append", default=[],
                    metavar="OPT", help="extra sbatch option, e.g. "
                    "--slurm-option=--partition=short (repeatable)")
    ap.add_argument("--no-plot", action="store_true", help="skip the plots")
    args = ap.parse_args(argv)
    if args.jobs < 0:
        ap.error("--jobs must be positive")
    return args


def interrupt(signum, frame):
    STOP.set()


def start_output(out, resume):
    """A fresh output folder unless resuming: no stale cell can mix in."""
    os.makedirs(out, exist_ok=True)
    if not resume:
        for name in ("cells", "datasets", "plots", "slurm"):
            if os.path.lexists(os.path.join(out, name)):
                shutil.rmtree(os.path.join(out, name))
        for name in ("results.csv", "summary.csv", "run.json"):
            if os.path.lexists(os.path.join(out, name)):
                os.remove(os.path.join(out, name))
    os.makedirs(os.path.join(out, "cells"), exist_ok=True)


def main(argv):
    if len(argv) == 3 and argv[0] == "--task":
        return task_main(argv[1], int(argv[2]))
    args = parse_args(argv)
    signal.signal(signal.SIGINT, interrupt)
    signal.signal(signal.SIGTERM, interrupt)
    mexo = os.path.abspath(args.mexo)
    try:
        if not os.access(mexo, os.X_OK):
            raise GridError(["no mexo executable at %s (build it first)" %
                             mexo])
        info = describe_mexo(mexo)
        grid = load_grid(args.grid, info["algorithms"])
    except GridError as e:
        print("sweep: nothing was run:", file=sys.stderr)
        for p in e.problems:
            print("  " + p, file=sys.stderr)
        return EXIT_GRID
    out = os.path.abspath(args.out)
    sweep = Sweep(args, grid, info, out)
    try:
        check_stop()
        start_output(out, args.resume)
        record = run_record(grid, info, args, sweep.jobs())
        write_json(os.path.join(out, "run.json"), record)
        sweep.run_cells(sweep.build_trees())
        lines, failed = sweep.finish()
    except Interrupted:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        print("sweep: interrupted; %d finished rows kept in %s; rerun with "
              "--resume to run the rest" % (len(sweep.rows), os.path.join(
                  out, "results.csv")), file=sys.stderr, flush=True)
        return EXIT_INTERRUPTED
    except GridError as e:
        print("sweep: " + "\n  ".join(e.problems), file=sys.stderr)
        return 1
    record.update(finished=now(), failed_cells=sum(
        1 for r in sweep.rows.values() if r["status"] != "ok"))
    write_json(os.path.join(out, "run.json"), record)
    print("\n".join(lines))
    print("results: %s" % os.path.join(out, "results.csv"), flush=True)
    if not args.no_plot:
        plot = subprocess.run([sys.executable, os.path.join(HERE, "plot.py"),
                               os.path.join(out, "summary.csv"), "--out",
                               os.path.join(out, "plots")])
        failed = failed or plot.returncode != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
