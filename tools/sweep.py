#!/usr/bin/env python3
"""Run mexo over a grid of experiment settings and collect the figures.

The grid is a JSON file (see tools/example_sweep.json and the README).  It is
checked whole before anything runs.  Each dataset's tree is built once, in a
step of its own that also makes the tree's snapshot; then every cell
(dataset x algorithm x cost measure x q_key_n x keyword window x seed) runs
mexo on the snapshot in a fresh folder, several at a time (--jobs),
locally or as one Slurm job array (--backend slurm).  A row of results.csv
is written as each cell finishes, so an interrupted sweep keeps what it
finished and --resume runs only the rest.
At the end the exact algorithms' costs are cross-checked, every cell's cost
ratio to the exact answer is filled in, summary.csv gives the spread over
the seeds and tools/plot.py draws the plots.  Every row names the mexo build
that made it, and --resume keeps the rows of the same executable only.  The
exit status is 0 only when every cell ran to its end and no cross-check
failed; 2 means a bad grid and 130 an interrupted sweep.
"""

import argparse
import datetime
import os
import platform
import shutil
import signal
import socket
import subprocess
import sys
import time

import sweep_backends
from sweep_backends import (STOP, Interrupted, check_stop, local_places,
                            run_local, run_slurm, task_main, usable_cores)
from sweep_grid import (GridError, config_hash, dataset_stamp, describe_mexo,
                        load_grid)
from sweep_results import (BUILD_FIELDS, CSV_FIELDS, FINISHED, SUMMARY_FIELDS,
                           ResultsFile, build_items, cell_row, cross_check,
                           failure_lines, format_value, heartbeat_line,
                           progress_line,
                           read_results, summary_rows, write_csv)
from sweep_tables import FIGURES, FORMATS, render
from sweep_tasks import (SNAPSHOT, cell_task, dataset_folder, link_dataset,
                         read_json, read_text, tree_task, write_json)

HERE = os.path.dirname(os.path.abspath(__file__))
EXIT_GRID, EXIT_INTERRUPTED = 2, 130


# ------------------------------------------------------------ run.json ----

def cpu_model():
    for line in read_text("/proc/cpuinfo").splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(
        timespec="seconds")


def builds_of(rows):
    """The builds whose rows are in a results.csv, with their row counts."""
    builds = {}
    for r in rows:
        key = tuple(r.get(k, "") for k in BUILD_FIELDS)
        builds[key] = builds.get(key, 0) + 1
    return [dict(zip(BUILD_FIELDS, k), rows=n) for k, n in sorted(
        builds.items())]


def run_record(grid, info, args, jobs):
    return {
        "grid_file": grid["path"], "grid": grid["grid"],
        "datasets": grid["datasets"], "settings": grid["settings"],
        "seeds": grid["settings"]["seeds"], "cells": len(grid["cells"]),
        "mexo": {k: info[k] for k in ("path", "version", "version_line",
                                      "commit", "build_type", "hash")},
        "host": socket.gethostname(), "cpu_model": cpu_model(),
        "cpu_count": os.cpu_count(), "platform": platform.platform(),
        "python": platform.python_version(), "backend": args.backend,
        "jobs": jobs, "pin": args.pin, "memory_mb_per_job": args.mem_mb,
        "resume": args.resume, "command": sys.argv,
        "started": now()}


# ---------------------------------------------------------------- main ----

class Sweep:
    """One sweep: the trees, then the cells, rows written as they finish."""

    def __init__(self, args, grid, info, out):
        self.args, self.grid, self.info, self.out = args, grid, info, out
        self.table = info["algorithms"]
        self.measures = info["measures"]
        self.datasets = {d["name"]: d for d in grid["datasets"]}
        self.stamps = {n: dataset_stamp(d, info["version"])
                       for n, d in self.datasets.items()}
        self.rows = {}
        self.done = 0
        self.build = build_items(info)

    def run(self, tasks, on_done, heartbeat=None):
        if self.args.backend == "slurm":
            run_slurm(self.info["path"], tasks, self.out, on_done,
                      self.args.slurm_option, self.jobs(), self.args.mem_mb,
                      heartbeat)
        else:
            places = local_places(self.jobs(), self.args.pin,
                                  self.args.mem_mb)
            run_local(self.info["path"], tasks, places, on_done, heartbeat)

    def jobs(self):
        """Cells at a time; for Slurm the array's limit (0: none)."""
        if self.args.backend == "slurm":
            return self.args.jobs
        return self.args.jobs or max(1, len(usable_cores()) // 2)

    def build_trees(self):
        """Builds the trees not already built for the same data and mexo,
        and makes (or checks) every tree's snapshot before any cell starts;
        returns dataset name -> failure message ("" when built)."""
        failures, tasks = {}, []
        for name, ds in self.datasets.items():
            folder = link_dataset(self.out, ds)
            record = read_json(os.path.join(folder, "tree.json"))
            kept = (self.args.resume and record and
                    record.get("stamp") == self.stamps[name] and
                    os.path.isfile(os.path.join(folder, "tree.txt")))
            if kept:
                print("tree of %s: built before, kept" % name, flush=True)
            else:
                for stale in ("tree.txt", SNAPSHOT):
                    if os.path.lexists(os.path.join(folder, stale)):
                        os.remove(os.path.join(folder, stale))
            tasks.append(tree_task(self.out, ds, self.table,
                                   self.grid["settings"], build=not kept))
        start = time.monotonic()

        def on_done(task, outcome):
            name = task["name"]
            folder = dataset_folder(self.out, name)
            if outcome["status"] == "ok":
                write_json(os.path.join(folder, "tree.json"),
                           {"stamp": self.stamps[name], "outcome": outcome})
                failures[name] = ""
                print("tree of %s: %s" % (name, tree_times(outcome)),
                      flush=True)
            else:
                failures[name] = "the tree of dataset %s was not built: %s " \
                    "(see %s)" % (name, outcome["message"], task["folder"])
                print(failures[name], flush=True)

        def heartbeat(running):
            print(heartbeat_line(len(failures), len(tasks),
                                 time.monotonic() - start, running,
                                 "tree steps"), flush=True)

        self.run(tasks, on_done, heartbeat)
        return failures

    def finished_rows(self):
        """Rows of an earlier results.csv whose configuration is unchanged,
        made by the same executable unless --keep-other-builds."""
        if not self.args.resume:
            return {}
        wanted = {c["cell"]: self.hash(c) for c in self.grid["cells"]}
        earlier = read_results(os.path.join(self.out, "results.csv"))
        if not self.args.keep_other_builds:
            same = [r for r in earlier
                    if r.get("mexo_hash") == self.info["hash"]]
            if len(same) < len(earlier):
                print("resume: %d of %d earlier rows dropped: made by another "
                      "build of mexo (this one: %s, hash %s)" % (
                          len(earlier) - len(same), len(earlier),
                          self.info["build_type"], self.info["hash"]),
                      flush=True)
            earlier = same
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
        start, skipped = time.monotonic(), self.done

        def on_done(task, outcome):
            cell = by_name[task["name"]]
            row = cell_row(cell, self.table, self.measures, self.hash(cell),
                           outcome, self.build)
            self.rows[cell["cell"]] = row
            results.add(row)
            self.done += 1
            elapsed = time.monotonic() - start
            ran = self.done - skipped
            eta = elapsed / ran * (len(cells) - self.done) if ran else None
            print(progress_line(self.done, len(cells), row, elapsed, eta),
                  flush=True)

        def heartbeat(running):
            print(heartbeat_line(self.done, len(cells),
                                 time.monotonic() - start, running),
                  flush=True)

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
            self.run(tasks, on_done, heartbeat)
        finally:
            results.close()

    def finish(self):
        """Cross-checks, rewrites results.csv in grid order with the ratios,
        writes summary.csv and the tables; returns the lines of the closing
        summary."""
        rows = [self.rows[c["cell"]] for c in self.grid["cells"]]
        flags, answers = cross_check(rows, self.out, self.table)
        write_csv(os.path.join(self.out, "results.csv"), CSV_FIELDS, rows)
        summary = summary_rows(rows, answers)
        write_csv(os.path.join(self.out, "summary.csv"), SUMMARY_FIELDS,
                  summary)
        write_tables(os.path.join(self.out, "tables"), summary)
        bad = [r for r in rows if r["status"] != "ok"]
        lines = ["%d cells: %d ok, %d not" % (len(rows), len(rows) - len(bad),
                                              len(bad))]
        lines += failure_lines(bad)
        if flags:
            lines.append("%d cross-check flags:" % len(flags))
            lines += ["  " + f for f in flags]
        return lines, bool(bad or flags)


def tree_times(outcome):
    """How long a tree step's runs took: the build (when it ran) and the
    snapshot."""
    times = outcome.get("step_wall_s", [outcome["wall_s"]])
    if len(times) == 1:
        return "snapshot checked in %.1f s" % times[0]
    return "built in %.1f s, snapshot made in %.1f s" % tuple(times)


def write_tables(folder, summary):
    """tables/FIGURE.md, .tex and .json from the summary as it is in the
    file (the same text the table tool prints)."""
    os.makedirs(folder, exist_ok=True)
    rows = [{k: format_value(v) for k, v in r.items()} for r in summary]
    for figure in FIGURES:
        for fmt, ext in zip(FORMATS, ("md", "tex", "json")):
            with open(os.path.join(folder, "%s.%s" % (figure, ext)), "w",
                      encoding="utf-8") as f:
                f.write(render(rows, figure, fmt))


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
    ap.add_argument("--backend", choices=("local", "slurm"), default="local",
                    help="where the cells run (default local)")
    ap.add_argument("--slurm-option", action="append", default=[],
                    metavar="OPT", help="extra sbatch option, e.g. "
                    "--slurm-option=--partition=short (repeatable)")
    ap.add_argument("--keep-other-builds", action="store_true",
                    help="with --resume, keep also the rows another build of "
                         "mexo made")
    ap.add_argument("--pin", action=argparse.BooleanOptionalAction,
                    default=None, help="pin each local job to a core of its "
                    "own (default: on when --jobs is at most the cores)")
    ap.add_argument("--mem-mb", type=int, default=0, metavar="MB",
                    help="memory of each job (local default: the available "
                         "memory over --jobs; slurm: sbatch --mem, default "
                         "the cluster's)")
    ap.add_argument("--heartbeat", type=float, default=60, metavar="S",
                    help="say what runs after S seconds without a finished "
                         "cell (default 60)")
    ap.add_argument("--dry-run", action="store_true",
                    help="list the tree steps and the cells, run nothing")
    ap.add_argument("--no-plot", action="store_true", help="skip the plots")
    args = ap.parse_args(argv)
    if args.jobs < 0:
        ap.error("--jobs must be positive")
    if args.mem_mb < 0 or args.heartbeat <= 0:
        ap.error("--mem-mb and --heartbeat must be positive")
    return args


def interrupt(signum, frame):
    STOP.set()


def start_output(out, resume):
    """A fresh output folder unless resuming: no stale cell can mix in."""
    os.makedirs(out, exist_ok=True)
    if not resume:
        for name in ("cells", "datasets", "plots", "slurm", "tables"):
            if os.path.lexists(os.path.join(out, name)):
                shutil.rmtree(os.path.join(out, name))
        for name in ("results.csv", "summary.csv", "run.json"):
            if os.path.lexists(os.path.join(out, name)):
                os.remove(os.path.join(out, name))
    os.makedirs(os.path.join(out, "cells"), exist_ok=True)


def dry_run(sweep, out):
    """What a sweep would run: the tree steps and the cells, in order."""
    for name in sweep.datasets:
        print("tree step: %s (%s)" % (name, os.path.join(
            out, "datasets", name)))
    cells = sweep.grid["cells"]
    for c in cells:
        print("cell %d: %s" % (c["index"] + 1, c["cell"]))
    print("%d tree steps and %d cells, %d at a time" % (
        len(sweep.datasets), len(cells), sweep.jobs()))


def draw_plots(out):
    """tools/plot.py, which finds an interpreter with matplotlib (this one
    or the distribution's) itself."""
    return subprocess.run([sys.executable, os.path.join(HERE, "plot.py"),
                           os.path.join(out, "summary.csv"), "--out",
                           os.path.join(out, "plots")]).returncode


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
        grid = load_grid(args.grid, info["algorithms"], info["measures"])
    except GridError as e:
        print("sweep: nothing was run:", file=sys.stderr)
        for p in e.problems:
            print("  " + p, file=sys.stderr)
        return EXIT_GRID
    out = os.path.abspath(args.out)
    sweep = Sweep(args, grid, info, out)
    if args.pin is None:
        args.pin = args.backend == "local" and sweep.jobs() <= len(
            usable_cores())
    sweep_backends.HEARTBEAT_S = args.heartbeat
    if args.dry_run:
        dry_run(sweep, out)
        return 0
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
        1 for r in sweep.rows.values() if r["status"] != "ok"),
        builds=builds_of(sweep.rows.values()))
    write_json(os.path.join(out, "run.json"), record)
    print("\n".join(lines))
    print("results: %s" % os.path.join(out, "results.csv"), flush=True)
    if not args.no_plot:
        status = draw_plots(out)
        if STOP.is_set():
            print("sweep: interrupted while drawing; every row is in %s" %
                  os.path.join(out, "results.csv"), file=sys.stderr)
            return EXIT_INTERRUPTED
        failed = failed or status != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
