"""One task of a sweep: the tree step of a dataset or one cell.  A task runs
mexo in a fresh folder of its own, under a limit of CPU time (so that
machine load cannot decide it) and a wall-clock guard well above it,
optionally pinned to one core and within a share of memory, and leaves its
outcome (status, figures from queries.csv and stat.txt, the process's
resource usage) in outcome.json there, written whole or not at all.
"""

import csv
import json
import os
import shutil
import signal
import subprocess
import time

from sweep_grid import last_line, wall_guard
from sweep_stats import median_interval, quantile, spread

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


# What mexo makes of tree.txt for tree_tag 2.
SNAPSHOT = "tree.txt.snap"


def tree_task(out, ds, table, settings, build=True):
    """The tree step of a dataset: a run with no queries under an algorithm
    and measure that every algorithm accepts (query generation still checks
    the keywords, with the widest window and one keyword) that writes the
    tree, unless build is False (kept from before), then one that reads it
    with tree_tag 2 and so makes its snapshot.  The snapshot is fresh before
    any cell starts, so no cell writes it while others read it."""
    common = set.intersection(*(t["accepts"] for t in table.values()))
    measure = min(common) if common else min(table[min(table)]["accepts"])
    alg = next(a for a in sorted(table) if measure in table[a]["accepts"])
    base = dataset_folder(out, ds["name"])
    guard = wall_guard(settings["tree_timeout"])

    def step(sub, tag, makes, what, label):
        return {"folder": os.path.join(base, sub), "makes": makes,
                "what": what, "label": label, "wall_guard": guard,
                "config": (measure, alg, ds["dim"], ds["obj_n"], "../loc.txt",
                           ds["key_n"], "../doc.txt", tag, "../tree.txt", 1,
                           0, 0, 100, 1)}

    steps = [step("build", 0, "tree.txt", "no tree file written", "")] if \
        build else []
    steps.append(step("snapshot", 2, SNAPSHOT, "no snapshot written",
                      "making its snapshot: "))
    return {"kind": "tree", "name": ds["name"], "folder": steps[0]["folder"],
            "steps": steps, "timeout": settings["tree_timeout"], "env": {},
            "wall_guard": guard * len(steps)}


def number_text(x):
    return str(x) if isinstance(x, int) else repr(float(x))


def cell_task(out, ds, cell):
    rel = os.path.join("..", "..", "datasets", ds["name"])
    return {"kind": "cell", "name": cell["cell"],
            "folder": os.path.join(out, "cells", cell["cell"]),
            "timeout": cell["timeout"], "wall_guard": cell["wall_guard"],
            "q_set_size": cell["q_set_size"],
            "env": {"MEXO_TIME_LIMIT_S": number_text(cell["time_limit"]),
                    "MEXO_REPEAT": str(cell["repeat"])},
            "config": (cell["cost_measure"], cell["alg"], ds["dim"],
                       ds["obj_n"], os.path.join(rel, "loc.txt"), ds["key_n"],
                       os.path.join(rel, "doc.txt"), 2,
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


def mexo_env(task, place):
    """The environment of a task's mexo: the task's own variables and the
    counted-memory cap of the node-set search within the job's share (half
    of it: resident memory runs to nearly twice the counted figure), unless
    the caller's environment asks for less."""
    env = dict(os.environ, **task.get("env", {}))
    share = place.get("memory_mb")
    if share:
        cap = max(1, int(share // 2))
        try:
            cap = min(cap, int(env.get("MEXO_MEMORY_LIMIT_MB", "")))
        except ValueError:
            pass
        env["MEXO_MEMORY_LIMIT_MB"] = str(cap)
    return env


def confined(mexo, place):
    """The command that runs mexo in its place: util-linux's taskset pins it
    to its core and prlimit forbids a core file; both exec the next, so the
    limits hold from mexo's first instruction and its process id is the one
    started.  The memory share is mexo's own counted-memory cap (mexo_env):
    an address-space limit would stop an AddressSanitizer build, which
    reserves terabytes for its shadow memory, before it starts.  The CPU
    limit is watched from outside: an RLIMIT_CPU would start the kernel's
    process-wide CPU timer, whose samples advance only at the scheduler's
    ticks, and mexo's per-query times would come in steps of milliseconds."""
    cmd = []
    if place.get("core") is not None:
        cmd += ["taskset", "--cpu-list", str(place["core"])]
    return cmd + ["prlimit", "--core=0", "--", mexo]


TICK = os.sysconf("SC_CLK_TCK")


def cpu_of(pid):
    """CPU seconds (user and system) of a running process and of its
    children it has waited for, or 0 when it is gone."""
    text = read_text("/proc/%d/stat" % pid)
    fields = text[text.rfind(")") + 2:].split()
    try:
        return sum(int(x) for x in fields[11:15]) / float(TICK)
    except ValueError:
        return 0.0


def run_mexo(mexo, folder, task, place, stop):
    """Runs mexo in folder with its output in stdout.txt and stderr.txt,
    under the task's CPU limit and its wall-clock guard.  Returns (exit
    status, negative for a signal; its resource usage; wall seconds; how):
    how is "end", "cpu" or "wall" (killed at that limit) or "stop" (killed
    because the sweep stops).  Polling wait4 lets the thread that kills the
    process group be the one that reaps it."""
    guard = task["wall_guard"]
    with open(os.path.join(folder, "stdout.txt"), "wb") as out, \
            open(os.path.join(folder, "stderr.txt"), "wb") as err:
        start = time.monotonic()
        proc = subprocess.Popen(confined(mexo, place), cwd=folder,
                                stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL,
                                env=mexo_env(task, place),
                                start_new_session=True)
    how, pause = "end", 0.005
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if how == "end":
            if cpu_of(proc.pid) >= task["timeout"]:
                how = "cpu"
            elif time.monotonic() - start > guard:
                how = "wall"
            elif stop is not None and stop.is_set():
                how = "stop"
            if how != "end":
                os.killpg(proc.pid, signal.SIGKILL)
        time.sleep(pause)
        pause = min(pause * 2, 0.1)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, usage, time.monotonic() - start, how


def classify(rc, how, folder, task, cpu):
    """(status, message) of a finished run; cpu is its CPU seconds."""
    stdout = read_text(os.path.join(folder, "stdout.txt"))
    stderr = read_text(os.path.join(folder, "stderr.txt"))
    limit = task["timeout"]
    if how == "wall":
        return "wall-limit", "stopped by the wall-clock guard of %g s after " \
            "%.1f s of CPU time (CPU limit %g s)" % (
                task["wall_guard"], cpu, limit)
    if how == "cpu":
        return "cpu-limit", "stopped at the CPU time limit of %g s" % limit
    if rc < 0:
        return "failed", ("mexo ended by signal %s %s" % (
            signal.Signals(-rc).name, last_line(stderr))).strip()
    if TIMEOUT_STOP in stdout:
        return "time-out", TIMEOUT_STOP
    if rc != 0:
        return "failed", (last_line(stderr) or last_line(stdout) or
                          "mexo exited with status %d" % rc)
    return "ok", ""


QUERY_FIELDS = ["query", "keywords", "location", "answer_ids", "answer_size",
                "cost", "cpu_seconds", "cpu_min", "cpu_max", "repeats",
                "status"]
# Before repeated timing queries.csv ended at cpu_seconds, and only the
# node-set search had a time limit: one hour, after which its answer is its
# best set so far.
OLD_QUERY_FIELDS = QUERY_FIELDS[:7]
OLD_LIMIT_S = 3600.0
STOPPED = ("time-limit", "memory-limit")
# A query's repetitions are noisy when they range over more than half their
# median; a cell is flagged when its typical query is.  Queries of tens of
# microseconds commonly range over 40 % of their median on a shared machine
# and still give medians within a few per cent from run to run.
NOISE_SPREAD = 0.5


def query_row(r, new):
    cpu = float(r["cpu_seconds"])
    row = {"query": int(r["query"]), "keywords": r["keywords"],
           "location": r["location"], "answer_ids": r["answer_ids"],
           "size": int(r["answer_size"]), "cost": float(r["cost"]),
           "cpu": cpu}
    if new:
        status = r["status"]
        if status not in ("ok",) + STOPPED:
            raise ValueError(status)
        row.update(cpu_min=float(r["cpu_min"]), cpu_max=float(r["cpu_max"]),
                   repeats=int(r["repeats"]), status=status)
    else:
        row.update(cpu_min=cpu, cpu_max=cpu, repeats=1,
                   status="time-limit" if cpu >= OLD_LIMIT_S else "ok")
    return row


def read_query_rows(folder):
    """Rows of a cell's queries.csv, of either header (a line cut short by a
    kill is left out, and so is every line after it)."""
    rows = []
    try:
        with open(os.path.join(folder, "queries.csv"), newline="") as f:
            reader = csv.DictReader(f)
            new = reader.fieldnames == QUERY_FIELDS
            if not new and reader.fieldnames != OLD_QUERY_FIELDS:
                return rows
            for r in reader:
                try:
                    rows.append(query_row(r, new))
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


def repetition_spread(rows):
    """Median over the queries of the range of their repetitions relative
    to their median, or None when no query was repeated with a time."""
    spreads = sorted((r["cpu_max"] - r["cpu_min"]) / r["cpu"] for r in rows
                     if r["repeats"] > 1 and r["cpu"] > 0)
    return quantile(spreads, 0.5) if spreads else None


def query_figures(rows):
    """A cell's figures over its queries; a stopped query's time is a lower
    bound of its true time, and a median resting on one says so."""
    if not rows:
        return {"queries_answered": 0, "queries_stopped": 0}
    cpu = spread([r["cpu"] for r in rows],
                 [r["status"] != "ok" for r in rows])
    lo, hi = median_interval([r["cpu"] for r in rows])
    figures = {
        "queries_answered": len(rows),
        "queries_stopped": sum(1 for r in rows if r["status"] != "ok"),
        "repeats": max(r["repeats"] for r in rows),
        "cpu_mean": cpu["mean"], "cpu_median": cpu["median"],
        "cpu_median_bound": "at least" if cpu["median_at_least"] else "exact",
        "cpu_median_lo": lo, "cpu_median_hi": hi,
        "cpu_q1": cpu["q1"], "cpu_q3": cpu["q3"], "cpu_max": cpu["max"],
        "cost_mean": sum(r["cost"] for r in rows) / len(rows),
        "size_mean": sum(r["size"] for r in rows) / len(rows)}
    rep = repetition_spread(rows)
    if rep is not None:
        figures.update(rep_spread=rep, noisy="yes" if rep > NOISE_SPREAD
                       else "no")
    return figures


def run_task(mexo, task, stop=None, place=None):
    """Runs one tree step or cell in a fresh folder; place says where
    (core, memory_mb).  A tree step runs its steps in turn, each in a folder
    of its own, until one fails.  Returns the outcome (also written to
    outcome.json in the task's folder), or None when stopped."""
    outcome = None
    for step in task.get("steps") or [{}]:
        ran = run_one(mexo, dict(task, **step), stop, place or {})
        if ran is None:
            return None
        if ran["status"] != "ok":
            ran["message"] = step.get("label", "") + ran["message"]
        outcome = ran if outcome is None else joined(outcome, ran)
        if outcome["status"] != "ok":
            break
    write_json(os.path.join(task["folder"], "outcome.json"), outcome)
    return outcome


def joined(first, then):
    """The outcome of two runs of one task: the later's status, the sum of
    their times and the larger peak."""
    return dict(then, wall_s=first["wall_s"] + then["wall_s"],
                run_cpu_s=first["run_cpu_s"] + then["run_cpu_s"],
                max_rss_mb=max(first["max_rss_mb"], then["max_rss_mb"]),
                step_wall_s=first.get("step_wall_s", [first["wall_s"]]) +
                [then["wall_s"]])


def run_one(mexo, task, stop, place):
    """One run of mexo in task["folder"], made fresh; its outcome."""
    folder = task["folder"]
    fresh_folder(folder)
    write_config(folder, task["config"])
    rc, usage, wall, how = run_mexo(mexo, folder, task, place, stop)
    if how == "stop":
        return None
    cpu = usage.ru_utime + usage.ru_stime
    status, message = classify(rc, how, folder, task, cpu)
    outcome = {"status": status, "message": message, "exit": rc,
               "wall_s": wall, "run_cpu_s": cpu,
               "max_rss_mb": usage.ru_maxrss / 1024.0}
    if task["kind"] == "tree":
        if status == "ok" and not os.path.isfile(
                os.path.join(folder, "..", task["makes"])):
            outcome.update(status="failed", message=task["what"])
    else:
        outcome.update(query_figures(read_query_rows(folder)))
        outcome.update(read_stat(folder))
        answered = outcome["queries_answered"]
        if status == "ok" and answered != task["q_set_size"]:
            outcome.update(status="failed", message="%d of %d queries "
                           "answered" % (answered, task["q_set_size"]))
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
