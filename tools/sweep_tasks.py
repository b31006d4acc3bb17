"""One task of a sweep: the tree step of a dataset or one cell.  A task runs
mexo in a fresh folder of its own, under its time limit, and leaves its
outcome (status, figures from queries.csv and stat.txt, the process's
resource usage) in outcome.json there, written whole or not at all.
"""

import csv
import json
import math
import os
import shutil
import signal
import subprocess
import time

from sweep_grid import last_line

TIMEOUT_STOP = "Total number of time out exceeds 5! Exit instance."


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
