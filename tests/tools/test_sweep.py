#!/usr/bin/env python3
"""End-to-end checks of the sweep runner and its plots.

Usage: test_sweep.py MEXO [unittest options, e.g. -k Slurm].  Every test
writes a small dataset shaped like a gazetteer (degrees, keyword ids in order
of first appearance, one keyword on nearly every object, co-located objects)
into a temporary folder and runs tools/sweep.py on it.  Wrappers around MEXO
slow it down, perturb its answers or kill the task that runs it, to plant
the faults the sweep must notice.  The Slurm test starts a one-node cluster
of its own (munge, slurmctld, slurmd) and is skipped only when those
programs are not installed.
"""

import csv
import getpass
import hashlib
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
SWEEP = os.path.join(TOOLS, "sweep.py")
MEXO = None  # set from the command line

# Row fields that must not depend on timing, the backend or an interruption;
# the cross-check fills the last four at the end of a sweep.
ROW = ("cell", "status", "message", "queries_answered", "cost_mean",
       "size_mean", "config_hash")
STABLE = ROW + ("ratio_mean", "ratio_min", "ratio_against", "check")
VOCABULARY = 20


def write_dataset(folder, degrees=True, n=300):
    """Objects in four clusters in degrees, or uniform in [0, 1]; every
    sixth at its predecessor's place; in degrees keyword 1 is on nineteen
    objects in twenty.  The other keywords are Zipf-skewed and numbered in
    order of first appearance."""
    rnd = random.Random(7)
    centres = [(144.9, -37.8), (151.2, -33.9), (138.6, -34.9), (147.3, -42.9)]
    ids = {}
    with open(os.path.join(folder, "loc.txt"), "w") as loc, \
            open(os.path.join(folder, "doc.txt"), "w") as doc:
        x = y = 0.0
        for i in range(n):
            if i % 6 != 5 and degrees:
                cx, cy = centres[rnd.randrange(len(centres))]
                x, y = cx + rnd.gauss(0, 0.3), cy + rnd.gauss(0, 0.3)
            elif i % 6 != 5:
                x, y = rnd.random(), rnd.random()
            loc.write("%d,%.5f,%.5f\n" % (5000 + i, x, y))
            words = ["common"] if degrees and rnd.random() < 0.95 else []
            words += ["w%d" % min(int(rnd.paretovariate(1.0)), VOCABULARY - 1)
                      for _ in range(rnd.randint(1, 3))]
            keys = []
            for w in words:
                key = ids.setdefault(w, len(ids) + 1)
                if key not in keys:
                    keys.append(key)
            doc.write("%d,%s\n" % (5000 + i, ",".join(map(str, keys))))
    return len(ids)


def algorithm_table(mexo):
    """alg -> (accepts, exact, limits) as mexo lists them."""
    with tempfile.TemporaryDirectory() as empty:
        out = subprocess.run([mexo, "--list-algorithms"], capture_output=True,
                             text=True, check=True, cwd=empty)
    table = {}
    for line in out.stdout.splitlines()[1:]:
        alg, _, accepts, exact, limits = line.split("\t")
        sets = [set() if f == "-" else set(map(int, f.split(",")))
                for f in (accepts, exact)]
        table[int(alg)] = (sets[0], sets[1],
                           [] if limits == "-" else limits.split(","))
    return table


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def stable(rows, fields=STABLE):
    return {r["cell"]: tuple(r[k] for k in fields) for r in rows}


def sweep(grid_path, out, *extra, mexo=None, env=None):
    return subprocess.run([sys.executable, SWEEP, grid_path, "--out", out,
                           "--mexo", mexo or MEXO] + list(extra),
                          capture_output=True, text=True, env=env)


class SweepTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sweep_test_")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.vocab = write_dataset(self.tmp)
        self.table = algorithm_table(MEXO)
        measure1 = [a for a in sorted(self.table) if 1 in self.table[a][0]]
        self.exact1 = [a for a in measure1 if 1 in self.table[a][1]]
        self.appro1 = [a for a in measure1 if 1 not in self.table[a][1]]
        self.assertGreaterEqual(len(self.exact1), 2, "two exact algorithms")

    def grid(self, **items):
        grid = {"datasets": [{"name": "gaz", "loc_file": "loc.txt",
                              "doc_file": "doc.txt"}],
                "algorithms": self.exact1[:2] + self.appro1[:2],
                "cost_measures": [1], "q_key_n": [2, 3],
                "windows": [[0, 100]], "q_set_size": 4, "seeds": [1, 2],
                "timeout": 120}
        grid.update(items)
        return grid

    def write_grid(self, grid, name="grid.json"):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            if isinstance(grid, str):
                f.write(grid)
            else:
                json.dump(grid, f)
        return path

    def check_ran(self, run, status):
        self.assertEqual(run.returncode, status, run.stdout + run.stderr)
        self.assertNotIn("Traceback", run.stderr)


class GridErrors(SweepTest):
    def test_bad_grids_stop_before_anything_runs(self):
        refused = [(a, m) for a in sorted(self.table) for m in range(1, 9)
                   if m not in self.table[a][0]]
        limited = [(a, lim) for a in sorted(self.table)
                   for lim in self.table[a][2] if lim.startswith("q_key_n<=")]
        datasets = self.grid()["datasets"]
        cases = [
            ({"timout": 5}, ["unknown key 'timout' in the grid (did you mean "
                             "'timeout'?)"]),
            ({"algorithms": [1, 99]}, ["algorithm 99 is not one of mexo's"]),
            ({"cost_measures": [0, 9]}, ["cost measure 9 is not one of",
                                         "'cost_measures' holds 0"]),
            ({"windows": [[60, 40]]}, ["window [60, 40] must be"]),
            ({"seed": 3}, ["either 'seed' or 'seeds'"]),
            ({"datasets": [dict(datasets[0], loc_file="nowhere.txt")]},
             ["loc_file", "nowhere.txt is not a readable file"]),
            ({"datasets": [dict(datasets[0], name="my data's")]},
             ["a name is letters, digits"]),
            ({"datasets": datasets * 2}, ["dataset name \"gaz\" is used "
                                          "twice"]),
            ({"datasets": [dict(datasets[0], obj_n=301)]},
             ["obj_n 301 must be between 1 and the 300 records"]),
            ({"datasets": [dict(datasets[0], colour=1)]},
             ["unknown key 'colour' in dataset \"gaz\""]),
            ({"exclude": [{"algo": 1}]}, ["unknown key 'algo' in an "
                                          "'exclude' entry"]),
            ({"time_limit": 0, "repeat": 1.5, "wall_guard": "x"},
             ["'time_limit' must be a positive number, not 0",
              "'repeat' must be a positive integer, not 1.5",
              "'wall_guard' must be a positive number"]),
        ]
        if refused:
            a, m = refused[0]
            cases.append(({"algorithms": [a], "cost_measures": [m]},
                          ["algorithm %d does not serve cost measure %d" %
                           (a, m), "'exclude'"]))
            # Problems of every kind in one pass: keys, numbers, refusals.
            cases.append(({"algorithms": [a], "cost_measures": [m],
                           "timout": 5, "q_set_size": -1},
                          ["unknown key 'timout'", "'q_set_size' must be",
                           "algorithm %d does not serve cost measure %d" %
                           (a, m)]))
        if limited:
            a, lim = limited[0]
            k = int(lim.split("<=")[1]) + 1
            cases.append(({"algorithms": [a], "q_key_n": [k]},
                          ["algorithm %d needs %s, not %d" % (a, lim, k)]))
        for items, messages in cases:
            with self.subTest(items=items):
                out = os.path.join(self.tmp, "out")
                run = sweep(self.write_grid(self.grid(**items)), out)
                self.check_ran(run, 2)
                for m in messages:
                    self.assertIn(m, run.stderr)
                self.assertFalse(os.path.exists(out), "nothing was run")
        run = sweep(self.write_grid('{"datasets": [}'), self.tmp + "/o")
        self.check_ran(run, 2)
        self.assertIn("is not JSON", run.stderr)

    def test_exclude_removes_refused_cells(self):
        refused = [(a, m) for a in sorted(self.table) for m in (1, 2, 3, 4)
                   if m not in self.table[a][0]]
        if not refused:
            self.skipTest("every algorithm serves measures 1 to 4")
        a, m = refused[0]
        grid = self.grid(algorithms=[a, self.appro1[0]], cost_measures=[m],
                         q_key_n=[2], seeds=[1],
                         exclude=[{"alg": a, "cost_measure": m}])
        out = os.path.join(self.tmp, "out")
        run = sweep(self.write_grid(grid), out, "--no-plot")
        self.check_ran(run, 0)
        rows = read_rows(os.path.join(out, "results.csv"))
        self.assertEqual([r["alg"] for r in rows], [str(self.appro1[0])])


    def test_measures_are_those_mexo_lists(self):
        """The grid's measures are checked against `mexo --list-measures`
        and rows take their names from it; a mexo without the table, or
        with one the sweep cannot read, stops the sweep."""
        def listing(name, body):
            return write_script(os.path.join(self.tmp, name),
                                "#!/bin/sh\nif [ \"$1\" = --list-measures ]; "
                                "then\n%s\nfi\nexec '%s' \"$@\"\n"
                                % (body, MEXO))
        seven = listing("seven-measures-mexo",
                        "printf 'cost_measure\\tname\\tcost\\n'\n"
                        "for m in 1 2 3 4 5 6 7; do "
                        "printf '%d\\tCost%d\\tc%d\\n' $m $m $m; done\n"
                        "exit 0")
        refusing = listing("old-mexo", "echo 'unknown option' >&2\nexit 1")
        garbled = listing("garbled-mexo",
                          "printf 'cost_measure\\tname\\tcost\\n1 MaxMax\\n'"
                          "\nexit 0")
        cases = [
            (seven, [8], ["cost measure 8 is not one of 1 to 7"]),
            (refusing, [1], ["--list-measures exited with status 1 (unknown "
                             "option): a mexo from before --list-measures "
                             "cannot serve the sweep"]),
            (garbled, [1], ["cannot read mexo --list-measures: "
                            "'1 MaxMax'"]),
        ]
        for mexo, measures, messages in cases:
            with self.subTest(mexo=os.path.basename(mexo), measures=measures):
                out = os.path.join(self.tmp, "out")
                run = sweep(self.write_grid(self.grid(cost_measures=measures)),
                            out, mexo=mexo)
                self.check_ran(run, 2)
                for m in messages:
                    self.assertIn(m, run.stderr)
                self.assertFalse(os.path.exists(out), "nothing was run")
        out = os.path.join(self.tmp, "named")
        grid = self.grid(algorithms=self.exact1[:1], cost_measures=[1, 7],
                         q_key_n=[2], seeds=[1])
        run = sweep(self.write_grid(grid), out, "--no-plot", mexo=seven)
        self.check_ran(run, 0)
        rows = read_rows(os.path.join(out, "results.csv"))
        self.assertEqual(sorted((r["cost_measure"], r["measure_name"])
                                for r in rows),
                         [("1", "Cost1"), ("7", "Cost7")])

def query_costs(out, cell):
    return {int(q["query"]): float(q["cost"]) for q in read_rows(
        os.path.join(out, "cells", cell, "queries.csv"))}


def answers(folder):
    """The answer columns of a run's queries.csv, its times left out."""
    return [tuple(q[k] for k in ("query", "keywords", "location",
                                 "answer_ids", "answer_size", "cost"))
            for q in read_rows(os.path.join(folder, "queries.csv"))]


def expected_check(out, rows, row, exact):
    """From the cells' queries.csv files: the row's mean ratio to the least
    exact cost of each query, whether the exact costs of its batch differ
    anywhere, and whether the row beats the least exact cost anywhere."""
    batch = [r for r in rows if (r["q_key_n"], r["seed"]) == (
        row["q_key_n"], row["seed"]) and r["status"] == "ok"]
    exact_costs = [query_costs(out, r["cell"]) for r in batch
                   if int(r["alg"]) in exact]
    best = {n: min(c[n] for c in exact_costs) for n in exact_costs[0]}
    disagree = any(max(c[n] for c in exact_costs) > best[n] * (1 + 1e-9)
                   for n in best)
    ratios = [c / best[n] for n, c in query_costs(out, row["cell"]).items()]
    return (sum(ratios) / len(ratios), disagree,
            any(x < 1 - 1e-9 for x in ratios))


class LocalSweep(SweepTest):
    """Several cells at a time, interrupted and resumed, against one
    uninterrupted run; the failing cells ask for more keywords than the
    dataset has."""

    def slow_mexo(self):
        return write_script(os.path.join(self.tmp, "slow-mexo"),
                            "#!/bin/sh\n[ $# -eq 0 ] && sleep 0.3\n"
                            "exec '%s' \"$@\"\n" % MEXO)

    def test_interrupt_and_resume_give_the_rows_of_one_run(self):
        grid = self.write_grid(self.grid(q_key_n=[2, 3, self.vocab + 1]))
        whole = os.path.join(self.tmp, "whole")
        run = sweep(grid, whole, "--jobs", "2")
        self.check_ran(run, 1)
        self.check_whole_run(whole, run)
        expected = read_rows(os.path.join(whole, "results.csv"))

        out = os.path.join(self.tmp, "parts")
        proc = subprocess.Popen([sys.executable, SWEEP, grid, "--out", out,
                                 "--mexo", self.slow_mexo(), "--jobs", "2",
                                 "--no-plot"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        csv_path = os.path.join(out, "results.csv")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(csv_path) and len(read_rows(csv_path)) >= 4:
                break
            time.sleep(0.05)
        proc.send_signal(signal.SIGINT)
        stdout, stderr = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 130, stdout + stderr)
        self.assertNotIn("Traceback", stderr)
        self.assertIn("--resume", stderr)
        kept = read_rows(csv_path)
        self.assertTrue(4 <= len(kept) < len(expected), len(kept))
        exp = stable(expected, ROW)
        self.assertEqual({c: exp[c] for c in stable(kept, ROW)},
                         stable(kept, ROW))

        # A cell without a row may have left output; it must not leak in.
        finished = {r["cell"] for r in kept}
        for cell in set(exp) - finished:
            folder = os.path.join(out, "cells", cell)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "queries.csv"), "w") as f:
                f.write("query,keywords,location,answer_ids,answer_size,"
                        "cost,cpu_seconds\n1,1 2,0 0,7,1,1679.0025,0.1\n")
        mtime = {c: os.stat(os.path.join(out, "cells", c, "outcome.json"))
                 .st_mtime_ns for c in finished}
        run = sweep(grid, out, "--mexo", self.slow_mexo(), "--jobs", "2",
                    "--resume", "--no-plot")
        self.check_ran(run, 1)
        self.assertIn("resume: %d of %d cells finished before, skipped" %
                      (len(kept), len(expected)), run.stdout)
        self.assertEqual(stable(read_rows(csv_path)), stable(expected))
        for c in finished:
            self.assertEqual(os.stat(os.path.join(
                out, "cells", c, "outcome.json")).st_mtime_ns, mtime[c])

    def check_whole_run(self, out, run):
        rows = read_rows(os.path.join(out, "results.csv"))
        self.assertEqual(len(rows), 4 * 3 * 2)
        too_many = str(self.vocab + 1)
        for r in rows:
            alg, ok = int(r["alg"]), r["q_key_n"] != too_many
            with self.subTest(cell=r["cell"]):
                if not ok:
                    self.assertEqual((r["status"], r["queries_answered"]),
                                     ("failed", "0"))
                    self.assertIn("Insufficient keywords!", r["message"])
                    continue
                self.assertEqual((r["status"], r["queries_answered"]),
                                 ("ok", "4"))
                self.assertEqual(r["ratio_against"],
                                 " ".join(map(str, self.exact1[:2])))
                ratio, disagree, below = expected_check(out, rows, r,
                                                        self.exact1)
                self.assertAlmostEqual(float(r["ratio_mean"]), ratio,
                                       places=6)
                self.assertEqual("exact costs disagree" in r["check"],
                                 disagree and alg in self.exact1)
                self.assertEqual("below the exact" in r["check"], below)
                self.assertEqual(r["check"] == "", not (
                    below or (disagree and alg in self.exact1)))
                cpu = [float(r[k]) for k in ("cpu_q1", "cpu_median", "cpu_q3",
                                             "cpu_max")]
                self.assertEqual(cpu, sorted(cpu))
                # A query takes some microseconds at least: a time of 0
                # means the run's CPU clock advanced in scheduler ticks.
                times = [float(q["cpu_seconds"]) for q in read_rows(
                    os.path.join(out, "cells", r["cell"], "queries.csv"))]
                self.assertTrue(all(t > 0 for t in times), times)
                self.assertGreater(float(r["max_rss_mb"]), 0.5)
                self.assertGreaterEqual(float(r["run_cpu_s"]) + 1e-3,
                                        4 * float(r["cpu_mean"]))
        self.assertIn("%d cells: 16 ok, 8 not" % len(rows), run.stdout)
        self.assertIn("failed, 8 cells: Insufficient keywords!", run.stdout)

        summary = read_rows(os.path.join(out, "summary.csv"))
        self.assertEqual(len(summary), 4 * 3)
        for s in summary:
            if s["status"] == "ok":
                self.assertEqual((s["seeds"], s["queries"]), ("2", "8"))
                lo, mean, hi = (float(s[k]) for k in (
                    "cost_mean_min", "cost_mean", "cost_mean_max"))
                self.assertTrue(lo <= mean <= hi)
            else:
                self.assertEqual(s["status"], "failed")

        with open(os.path.join(out, "run.json")) as f:
            record = json.load(f)
        self.assertEqual(record["seeds"], [1, 2])
        for key in ("host", "cpu_model", "started", "finished"):
            self.assertTrue(record[key], key)
        for key in ("version", "commit", "build_type"):
            self.assertIn(key, record["mexo"])

        plots = os.path.join(out, "plots")
        for ext, magic in (("png", b"\x89PNG\r\n\x1a\n"), ("pdf", b"%PDF")):
            with open(os.path.join(plots, "gaz_measure1_w0-100." + ext),
                      "rb") as f:
                self.assertEqual(f.read(len(magic)), magic)
        import plot
        algs = plot.group_rows(summary)[("gaz", (1, "MaxMax"), (0, 100))]
        xs, _ = plot.positions(algs, "q_key_n")
        failed = [k for series in algs.values() for panel in plot.PANELS
                  for k, v in plot.series_points(series, panel, xs)[1]]
        self.assertIn(int(too_many), failed, "failed cells drawn as marks")

    def test_failed_tree_step_fails_only_its_cells_until_mended(self):
        bare = os.path.join(self.tmp, "bare")
        os.makedirs(bare)
        with open(os.path.join(bare, "loc.txt"), "w") as f:
            f.write("1,0.5,0.5\n2,0.5,0.5\n3,0.25,0.75\n")
        with open(os.path.join(bare, "doc.txt"), "w") as f:
            f.write("1\n2\n3\n")
        datasets = self.grid()["datasets"] + [
            {"name": "bare", "loc_file": "bare/loc.txt",
             "doc_file": "bare/doc.txt"}]
        grid = self.write_grid(self.grid(datasets=datasets,
                                         algorithms=self.appro1[:1],
                                         q_key_n=[1, 2], seeds=[1]))
        out = os.path.join(self.tmp, "out")
        run = sweep(grid, out, "--no-plot")
        self.check_ran(run, 1)
        rows = {r["cell"]: r for r in read_rows(os.path.join(out,
                                                             "results.csv"))}
        statuses = {c: r["status"] for c, r in rows.items()}
        self.assertEqual(sorted(statuses.values()),
                         ["ok", "ok", "tree-failed", "tree-failed"])
        for cell, row in rows.items():
            if cell.startswith("bare_"):
                self.assertIn("the tree of dataset bare was not built: "
                              "../doc.txt: no record holds a keyword",
                              row["message"])
        self.assertIn("tree-failed, 2 cells: the tree of dataset bare",
                      run.stdout)

        # Keywords for the bare dataset: its changed file reruns its cells.
        with open(os.path.join(bare, "doc.txt"), "w") as f:
            f.write("1,4\n2,4,5\n3,5\n")
        run = sweep(grid, out, "--no-plot", "--resume")
        self.check_ran(run, 0)
        self.assertIn("resume: 2 of 4 cells finished before", run.stdout)
        self.assertIn("tree of bare: built", run.stdout)
        self.assertIn("tree of gaz: built before, kept", run.stdout)
        again = read_rows(os.path.join(out, "results.csv"))
        self.assertTrue(all(r["status"] == "ok" for r in again))
        self.assertEqual({r["cell"]: r["cost_mean"] for r in again
                          if r["dataset"] == "gaz"},
                         {c: r["cost_mean"] for c, r in rows.items()
                          if r["dataset"] == "gaz"})

    def text_tree_answers(self, out, cell):
        """The answer columns of queries.csv when the cell's configuration
        runs again in a copy of its folder, reading the text tree."""
        folder = os.path.join(out, "cells", cell)
        again = folder + "-text"
        os.makedirs(again)
        with open(os.path.join(folder, "config.txt")) as f:
            lines = f.read().split("\n")
        tag, tree = lines[4].split()
        self.assertEqual(tag, "2", "the cell reads the snapshot")
        lines[4] = "1 " + tree
        with open(os.path.join(again, "config.txt"), "w") as f:
            f.write("\n".join(lines))
        run = subprocess.run([MEXO], cwd=again, capture_output=True,
                             text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        return answers(again)

    def test_cells_read_one_fresh_snapshot_made_before_them(self):
        grid = self.write_grid(self.grid(algorithms=self.exact1[:1] +
                                         self.appro1[:1], seeds=[1]))
        out = os.path.join(self.tmp, "out")
        run = sweep(grid, out, "--jobs", "2", "--no-plot")
        self.check_ran(run, 0)
        self.assertRegex(run.stdout, r"tree of gaz: built in [0-9.]+ s, "
                         r"snapshot made in [0-9.]+ s")
        data = os.path.join(out, "datasets", "gaz")
        snap = os.path.join(data, "tree.txt.snap")
        made = os.stat(snap)
        # The snapshot step ended after the file was written; a cell that
        # wrote it again would leave it newer, or of another inode.
        step_end = os.stat(os.path.join(data, "build", "outcome.json"))
        self.assertLessEqual(made.st_mtime_ns, step_end.st_mtime_ns)
        rows = read_rows(os.path.join(out, "results.csv"))
        self.assertEqual(len(rows), 4)
        for r in rows:
            with self.subTest(cell=r["cell"]):
                self.assertEqual(r["status"], "ok")
                got = answers(os.path.join(out, "cells", r["cell"]))
                self.assertEqual(len(got), 4)
                self.assertEqual(got, self.text_tree_answers(out, r["cell"]))

        # Resumed with a stale snapshot (the tree file touched) and a seed
        # more: the tree is kept, the snapshot made again before the new
        # cells, which read it as it is.
        tree = os.path.join(data, "tree.txt")
        built = os.stat(tree).st_ino
        os.utime(tree, ns=(made.st_mtime_ns + 10 ** 9,) * 2)
        grid = self.write_grid(self.grid(algorithms=self.exact1[:1] +
                                         self.appro1[:1], seeds=[1, 2]))
        run = sweep(grid, out, "--jobs", "2", "--no-plot", "--resume")
        self.check_ran(run, 0)
        self.assertIn("tree of gaz: built before, kept", run.stdout)
        self.assertRegex(run.stdout, r"tree of gaz: snapshot checked in ")
        self.assertIn("resume: 4 of 8 cells finished before", run.stdout)
        self.assertEqual(os.stat(tree).st_ino, built)
        remade = os.stat(snap)
        self.assertNotEqual(remade.st_ino, made.st_ino)
        step_end = os.stat(os.path.join(data, "snapshot", "outcome.json"))
        self.assertLessEqual(remade.st_mtime_ns, step_end.st_mtime_ns)
        for r in read_rows(os.path.join(out, "results.csv")):
            if r["seed"] == "2":
                with self.subTest(cell=r["cell"]):
                    self.assertEqual(r["status"], "ok")
                    self.assertEqual(
                        answers(os.path.join(out, "cells", r["cell"])),
                        self.text_tree_answers(out, r["cell"]))

        # A snapshot that cannot be made fails the dataset's cells, named.
        failing = write_script(os.path.join(self.tmp, "no-snapshot-mexo"),
                               "#!/bin/sh\ncase \"$(pwd)\" in */snapshot) "
                               "echo 'Cannot write tree.txt.snap: No space "
                               "left on device.' >&2; exit 1;; esac\n"
                               "exec '%s' \"$@\"\n" % MEXO)
        out = os.path.join(self.tmp, "failing")
        run = sweep(grid, out, "--no-plot", mexo=failing)
        self.check_ran(run, 1)
        for r in read_rows(os.path.join(out, "results.csv")):
            self.assertEqual(r["status"], "tree-failed")
            self.assertIn("the tree of dataset gaz was not built: making its "
                          "snapshot: Cannot write tree.txt.snap: No space "
                          "left on device.", r["message"])
        self.assertEqual(os.listdir(os.path.join(out, "cells")), [])

    def test_planted_disagreement_fails_the_sweep(self):
        """A wrapper raises one exact algorithm's cost of query 2 by 1% and
        drops one approximation's cost of query 1 below any exact cost; the
        same grid passes without it."""
        write_dataset(self.tmp, degrees=False)
        exact, other, appro = self.exact1[0], self.exact1[1], self.appro1[0]
        wrapper = write_script(os.path.join(self.tmp, "perturbing-mexo"), """\
#!%s
import csv, os, subprocess, sys
rc = subprocess.call([%r] + sys.argv[1:])
if len(sys.argv) == 1 and os.path.exists("queries.csv"):
    alg = int(open("config.txt").read().split()[1])
    rows = list(csv.reader(open("queries.csv")))
    if alg == %d:
        rows[2][5] = repr(float(rows[2][5]) * 1.01)
    if alg == %d:
        rows[1][5] = "1e-06"
    csv.writer(open("queries.csv", "w")).writerows(rows)
sys.exit(rc)
""" % (sys.executable, MEXO, other, appro))
        grid = self.write_grid(self.grid(algorithms=[exact, other, appro],
                                         q_key_n=[3], seeds=[1]))
        self.check_ran(sweep(grid, os.path.join(self.tmp, "clean"),
                             "--no-plot"), 0)
        out = os.path.join(self.tmp, "out")
        run = sweep(grid, out, "--mexo", wrapper, "--no-plot")
        self.check_ran(run, 1)
        rows = {int(r["alg"]): r for r in read_rows(os.path.join(
            out, "results.csv"))}
        self.assertTrue(all(r["status"] == "ok" for r in rows.values()), rows)
        for alg in (exact, other):
            self.assertIn("exact costs disagree on query 2", rows[alg]["check"])
        self.assertIn("query 1 costs 1e-06, below the exact",
                      rows[appro]["check"])
        self.assertLess(float(rows[appro]["ratio_min"]), 1)
        self.assertIn("cross-check flags", run.stdout)


    def test_cover_exact_is_the_reference_where_it_runs(self):
        """With algorithm 10 in the grid the ratios are taken against its
        costs alone: a wrapper lowers another exact algorithm's cost of
        query 2 by 1%, which is flagged, and the approximation's ratios stay
        those to algorithm 10's costs."""
        write_dataset(self.tmp, degrees=False)
        other = next(a for a in self.exact1 if a != 10)
        appro = self.appro1[0]
        wrapper = write_script(os.path.join(self.tmp, "lowering-mexo"), """\
#!%s
import csv, os, subprocess, sys
rc = subprocess.call([%r] + sys.argv[1:])
if len(sys.argv) == 1 and os.path.exists("queries.csv"):
    if int(open("config.txt").read().split()[1]) == %d:
        rows = list(csv.reader(open("queries.csv")))
        rows[2][5] = repr(float(rows[2][5]) * 0.99)
        csv.writer(open("queries.csv", "w")).writerows(rows)
sys.exit(rc)
""" % (sys.executable, MEXO, other))
        grid = self.write_grid(self.grid(algorithms=[other, 10, appro],
                                         q_key_n=[3], seeds=[1]))
        out = os.path.join(self.tmp, "out")
        self.check_ran(sweep(grid, out, "--mexo", wrapper, "--no-plot"), 1)
        rows = {int(r["alg"]): r for r in read_rows(os.path.join(
            out, "results.csv"))}
        self.assertIn("query 2 costs", rows[other]["check"])
        self.assertIn("below the exact", rows[other]["check"])
        ref = query_costs(out, rows[10]["cell"])
        got = query_costs(out, rows[appro]["cell"])
        for alg in (other, 10, appro):
            self.assertEqual(rows[alg]["ratio_against"], "10")
        self.assertAlmostEqual(float(rows[appro]["ratio_mean"]),
                               sum(got[n] / ref[n] for n in ref) / len(ref),
                               places=9)
        self.assertEqual(rows[appro]["check"], "")


def meminfo_mb(key):
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0
    return None


class SweepRuns(SweepTest):
    """Limits, places, provenance and progress of real runs, with wrappers
    around MEXO that spin, sleep or report what they were given."""

    def small_grid(self, **items):
        return self.write_grid(self.grid(**dict(dict(
            algorithms=self.exact1[:1], q_key_n=[2], seeds=[1, 2]), **items)))

    def wrapper(self, name, body):
        return write_script(os.path.join(self.tmp, name),
                            "#!/bin/sh\nif [ $# -eq 0 ]; then\n%s\nfi\n"
                            "exec '%s' \"$@\"\n" % (body, MEXO))

    def rows(self, out):
        return {r["cell"]: r for r in read_rows(os.path.join(out,
                                                             "results.csv"))}

    def test_each_limit_that_stops_a_cell_is_named(self):
        mexo = self.wrapper("limited-mexo", """\
case "$(pwd)" in
  *_s1) while :; do :; done;;
  *_s2) sleep 90;;
esac""")
        # The guard leaves the spinning cell room to reach its CPU limit on
        # a loaded machine, where it may get a fraction of a core.
        grid = self.small_grid(seeds=[1, 2, 3], timeout=1, wall_guard=20)
        out = os.path.join(self.tmp, "out")
        run = sweep(grid, out, "--mexo", mexo, "--jobs", "3", "--no-plot")
        self.check_ran(run, 1)
        got = {r["seed"]: (r["status"], r["message"])
               for r in self.rows(out).values()}
        self.assertEqual(got["1"], ("cpu-limit", "stopped at the CPU time "
                                    "limit of 1 s"))
        self.assertEqual(got["2"][0], "wall-limit")
        self.assertIn("wall-clock guard of 20 s after 0.0 s of CPU time",
                      got["2"][1])
        self.assertEqual(got["3"], ("ok", ""))

    def test_jobs_get_their_limits_core_and_share_of_memory(self):
        mexo = self.wrapper("reporting-mexo", """\
{ env | grep '^MEXO_' | sort; grep Cpus_allowed_list /proc/self/status
  ulimit -c; } > given.txt""")
        grid = self.small_grid(seeds=[1, 2, 3, 4], time_limit=7, repeat=3)
        cores = sorted(os.sched_getaffinity(0))

        def given(out):
            found = {}
            for cell in self.rows(out):
                with open(os.path.join(out, "cells", cell, "given.txt")) as f:
                    lines = f.read().split("\n")
                found[cell] = dict(l.split("=", 1) for l in lines
                                   if l.startswith("MEXO_"))
                found[cell]["cpus"] = next(l.split(":")[1].strip()
                                           for l in lines if l.startswith(
                                               "Cpus_allowed_list"))
                found[cell]["core_file"] = lines[-2]
            return found

        out = os.path.join(self.tmp, "pinned")
        self.check_ran(sweep(grid, out, "--mexo", mexo, "--jobs", "2",
                             "--mem-mb", "3000", "--no-plot"), 0)
        for cell, g in given(out).items():
            with self.subTest(cell=cell):
                self.assertEqual((g["MEXO_TIME_LIMIT_S"], g["MEXO_REPEAT"],
                                  g["MEXO_MEMORY_LIMIT_MB"], g["core_file"]),
                                 ("7", "3", "1500", "0"))
                if len(cores) >= 2:
                    self.assertIn(int(g["cpus"]), cores[:2])

        out = os.path.join(self.tmp, "shared")
        self.check_ran(sweep(grid, out, "--mexo", mexo, "--jobs", "2",
                             "--no-pin", "--no-plot"), 0)
        total = meminfo_mb("MemTotal")
        for cell, g in given(out).items():
            with self.subTest(cell=cell):
                self.assertEqual(g["cpus"], given_cpus_of_parent())
                cap = int(g["MEXO_MEMORY_LIMIT_MB"])
                self.assertTrue(0 < cap <= total / 4 + 1, (cap, total))

    def test_rows_name_their_build_and_resume_keeps_one_build(self):
        other = os.path.join(self.tmp, "mexo-other")
        shutil.copy(MEXO, other)
        with open(other, "ab") as f:
            f.write(b"\0")  # the same program, another executable
        hashes = {}
        for path in (MEXO, other):
            with open(path, "rb") as f:
                hashes[path] = hashlib.sha256(f.read()).hexdigest()[:16]
        with tempfile.TemporaryDirectory() as empty:
            line = subprocess.run([MEXO, "--version"], capture_output=True,
                                  text=True, cwd=empty).stdout
        version, commit = line.split()[1], line.split("(commit ")[1][:40]
        build = line.rsplit("build ", 1)[1].rstrip(")\n")

        out = os.path.join(self.tmp, "out")
        self.check_ran(sweep(self.small_grid(seeds=[1]), out, "--no-plot"),
                       0)
        run = sweep(self.small_grid(seeds=[1]), out, "--mexo", other,
                    "--resume", "--no-plot")
        self.check_ran(run, 0)
        self.assertIn("resume: 1 of 1 earlier rows dropped: made by another "
                      "build of mexo", run.stdout)
        self.assertEqual([r["mexo_hash"] for r in self.rows(out).values()],
                         [hashes[other]])
        run = sweep(self.small_grid(seeds=[1, 2]), out, "--resume",
                    "--keep-other-builds", "--no-plot")
        self.check_ran(run, 0)
        rows = self.rows(out)
        self.assertEqual(sorted(r["mexo_hash"] for r in rows.values()),
                         sorted(hashes.values()))
        for r in rows.values():
            self.assertEqual((r["mexo_version"], r["mexo_commit"],
                              r["build_type"]), (version, commit, build))
        with open(os.path.join(out, "run.json")) as f:
            builds = json.load(f)["builds"]
        self.assertEqual(sorted((b["mexo_hash"], b["rows"]) for b in builds),
                         sorted((h, 1) for h in hashes.values()))

    def test_dry_run_progress_and_heartbeat(self):
        grid = self.small_grid()
        out = os.path.join(self.tmp, "out")
        run = sweep(grid, out, "--dry-run")
        self.check_ran(run, 0)
        a = self.exact1[0]
        self.assertEqual(run.stdout.splitlines(), [
            "tree step: gaz (%s)" % os.path.join(out, "datasets", "gaz"),
            "cell 1: gaz_a%d_m1_k2_w0-100_s1" % a,
            "cell 2: gaz_a%d_m1_k2_w0-100_s2" % a,
            "1 tree steps and 2 cells, %d at a time" % max(
                1, len(os.sched_getaffinity(0)) // 2)])
        self.assertFalse(os.path.exists(out))

        slow = self.wrapper("slow-mexo", "sleep 1.5")
        run = sweep(grid, out, "--mexo", slow, "--jobs", "1", "--heartbeat",
                    "0.4", "--no-plot")
        self.check_ran(run, 0)
        lines = run.stdout.splitlines()
        beats = [l for l in lines if l.startswith("... ")]
        self.assertTrue(any(l.startswith("... 0/2 done, elapsed ") and
                            "running: gaz_a%d_m1_k2_w0-100_s1 (" % a in l
                            for l in beats), beats)
        self.assertTrue(any(l.startswith("... tree steps 0/1 done, elapsed ")
                            and "running: gaz (" in l for l in beats), beats)
        first = next(l for l in lines if l.startswith("[1/2] "))
        last = next(l for l in lines if l.startswith("[2/2] "))
        # One of two equal cells done: the ETA is the time it took.
        took, eta = map(int, re.search(r"; elapsed (\d+)s, ETA (\d+)s$",
                                       first).groups())
        self.assertTrue(took >= 1 and abs(eta - took) <= 1, first)
        self.assertRegex(last, r"; elapsed \d+s, ETA 0s$")

    def test_plots_come_from_an_interpreter_that_has_matplotlib(self):
        have = subprocess.run(["/usr/bin/python3", "-c", "import matplotlib"],
                              capture_output=True).returncode == 0
        if not have:
            self.skipTest("/usr/bin/python3 has no matplotlib")
        # A virtual environment without the system's packages.
        venv = os.path.join(self.tmp, "venv")
        os.makedirs(os.path.join(venv, "bin"))
        python = os.path.join(venv, "bin", "python3")
        os.symlink("/usr/bin/python3", python)
        with open(os.path.join(venv, "pyvenv.cfg"), "w") as f:
            f.write("home = /usr/bin\ninclude-system-site-packages = false\n")
        self.assertNotEqual(subprocess.run(
            [python, "-c", "import matplotlib"],
            capture_output=True).returncode, 0)
        out = os.path.join(self.tmp, "out")
        run = subprocess.run([python, SWEEP, self.small_grid(), "--out", out,
                              "--mexo", MEXO], capture_output=True, text=True)
        self.check_ran(run, 0)
        for ext in ("png", "pdf"):
            self.assertTrue(os.path.isfile(os.path.join(
                out, "plots", "gaz_measure1_w0-100." + ext)))
        for name in ("cpu_median.md", "ratio_max.tex", "size_mean.json"):
            self.assertTrue(os.path.isfile(os.path.join(out, "tables",
                                                        name)), name)
        again = os.path.join(self.tmp, "again")
        run = subprocess.run([python, os.path.join(TOOLS, "plot.py"), out,
                              "--out", again], capture_output=True, text=True)
        self.check_ran(run, 0)
        self.assertTrue(os.path.isfile(os.path.join(
            again, "gaz_measure1_w0-100.pdf")))

    def test_stopped_queries_are_lower_bounds_and_no_exact_reference(self):
        """A wrapper marks queries 1 and 2 of one exact algorithm stopped at
        the time limit, with a 50 s time and a worse cost (the best set so
        far)."""
        exact, other = self.exact1[0], self.exact1[1]
        wrapper = write_script(os.path.join(self.tmp, "stopping-mexo"), """\
#!%s
import csv, os, subprocess, sys
rc = subprocess.call([%r] + sys.argv[1:])
if len(sys.argv) == 1 and os.path.exists("queries.csv"):
    alg = int(open("config.txt").read().split()[1])
    rows = list(csv.reader(open("queries.csv")))
    if len(rows[0]) == 7:
        rows = [rows[0] + ["cpu_min", "cpu_max", "repeats", "status"]] + [
            r + [r[6], r[6], "1", "ok"] for r in rows[1:]]
    if alg == %d:
        for r in rows[1:3]:
            r[5] = repr(float(r[5]) * 1.5)
            r[6] = r[7] = r[8] = "50.0"
            r[10] = "time-limit"
    csv.writer(open("queries.csv", "w")).writerows(rows)
sys.exit(rc)
""" % (sys.executable, MEXO, exact))
        grid = self.small_grid(algorithms=[exact, other], q_key_n=[3],
                               seeds=[1])
        out = os.path.join(self.tmp, "out")
        run = sweep(grid, out, "--mexo", wrapper, "--no-plot")
        self.check_ran(run, 0)
        rows = {int(r["alg"]): r for r in self.rows(out).values()}
        stopped = rows[exact]
        self.assertEqual((stopped["queries_stopped"],
                          stopped["cpu_median_bound"], stopped["check"]),
                         ("2", "at least", ""))
        self.assertEqual(rows[other]["queries_stopped"], "0")
        self.assertEqual(rows[other]["ratio_max"], "1")
        self.assertIn("(2 stopped)", run.stdout)
        # Half way between 50 s and the other queries' far shorter times.
        self.assertRegex(run.stdout, r"median at least 25\.0\d+ s/query")
        summary = read_rows(os.path.join(out, "summary.csv"))
        self.assertEqual(sorted(s["queries_stopped"] for s in summary),
                         ["0", "2"])

        # mexo itself past a time limit of a microsecond: every query ends
        # with its best set and a time-limit row, and all are kept.
        out = os.path.join(self.tmp, "limited")
        run = sweep(self.small_grid(algorithms=[exact], seeds=[1],
                                    time_limit=1e-6), out, "--no-plot")
        self.check_ran(run, 0)
        (row,) = self.rows(out).values()
        self.assertEqual((row["status"], row["queries_answered"],
                          row["queries_stopped"], row["cpu_median_bound"]),
                         ("ok", "4", "4", "at least"))
        statuses = {q["status"] for q in read_rows(os.path.join(
            out, "cells", row["cell"], "queries.csv"))}
        self.assertEqual(statuses, {"time-limit"})


def given_cpus_of_parent():
    with open("/proc/self/status") as f:
        return next(l.split(":")[1].strip() for l in f
                    if l.startswith("Cpus_allowed_list"))


sys.path.insert(0, TOOLS)
import compare  # noqa: E402 (the tools folder comes first)
import sweep_results  # noqa: E402
import sweep_stats  # noqa: E402
import sweep_tables  # noqa: E402
import sweep_tasks  # noqa: E402

NEW_HEADER = ("query,keywords,location,answer_ids,answer_size,cost,"
              "cpu_seconds,cpu_min,cpu_max,repeats,status")
OLD_HEADER = "query,keywords,location,answer_ids,answer_size,cost,cpu_seconds"


def query_lines(times, statuses=None, keywords=None):
    """queries.csv lines of the new header: query n asks keywords n and 1,
    at a place in degrees; its repetitions range 4 % around its time."""
    lines = [NEW_HEADER]
    for n, t in enumerate(times, 1):
        status = statuses[n - 1] if statuses else "ok"
        words = keywords[n - 1] if keywords else "%d 1" % (n + 1)
        lines.append("%d,%s,144.9%02d -37.81,%d %d,2,%.12g,%.9f,%.9f,%.9f,5,"
                     "%s" % (n, words, n, 5000 + n, 5100 + n, 10.0 + n, t,
                             t * 0.98, t * 1.02, status))
    return lines


def write_lines(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


class SweepFigures(unittest.TestCase):
    """The figures of a cell: queries.csv of both headers, medians that are
    only lower bounds, bootstrap intervals, the signed-rank test, one number
    format."""

    def test_censored_median_says_at_least_when_a_stopped_query_can_move_it(
            self):
        cases = [  # (times, stopped, median, at least)
            ([1, 2, 3], [0, 0, 0], 2, False),
            ([1, 2, 9], [0, 0, 1], 2, False),    # stopped above the median
            ([1, 5, 3], [0, 1, 0], 3, False),    # stopped, but above
            ([1, 2, 3], [0, 1, 0], 2, True),
            ([4, 1, 2, 3], [1, 0, 0, 0], 2.5, False),
            ([1, 2, 3, 4], [0, 0, 1, 0], 2.5, True),  # rank 3 of 4 counts
            ([1, 2, 3, 4], [0, 0, 0, 1], 2.5, False),
            ([7], [1], 7, True),
            ([2, 2, 2], [0, 1, 0], 2, False),    # another 2 holds it
            ([2, 2, 2], [1, 1, 0], 2, True),
        ]
        for times, stopped, med, at_least in cases:
            with self.subTest(times=times, stopped=stopped):
                s = sweep_stats.spread(times, [bool(x) for x in stopped])
                self.assertEqual((s["median"], s["median_at_least"]),
                                 (med, at_least))
                self.assertEqual(s["max"], max(times))

    def test_queries_csv_of_both_headers(self):
        folder = tempfile.mkdtemp(prefix="sweep_q_")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "queries.csv")
        write_lines(path, query_lines([0.002, 0.004, 30.0, 0.003],
                                      ["ok", "ok", "time-limit", "ok"]) +
                    ["5,7 1,0 0,9"])  # cut short by a kill
        rows = sweep_tasks.read_query_rows(folder)
        self.assertEqual([r["status"] for r in rows],
                         ["ok", "ok", "time-limit", "ok"])
        self.assertEqual(rows[2]["cpu_max"], 30.0 * 1.02)
        fig = sweep_tasks.query_figures(rows)
        self.assertEqual((fig["queries_answered"], fig["queries_stopped"],
                          fig["cpu_median_bound"], fig["repeats"]),
                         (4, 1, "exact", 5))
        self.assertAlmostEqual(fig["cpu_median"], 0.0035)
        self.assertAlmostEqual(fig["rep_spread"], 0.04)
        self.assertEqual(fig["noisy"], "no")

        write_lines(path, [OLD_HEADER, "1,3 1,0.5 0.5,7,1,1.5,0.25",
                           "2,4 1,0.5 0.5,8,1,2.5,3600.01"])
        rows = sweep_tasks.read_query_rows(folder)
        self.assertEqual([(r["cpu"], r["repeats"], r["status"]) for r in rows],
                         [(0.25, 1, "ok"), (3600.01, 1, "time-limit")])
        fig = sweep_tasks.query_figures(rows)
        self.assertEqual(fig["cpu_median_bound"], "at least")
        self.assertNotIn("noisy", fig, "one repetition says nothing of noise")

        for lines in ([OLD_HEADER + ",extra", "1,3,0 0,7,1,1,0.1,x"],
                      query_lines([0.1], ["crashed"])):
            write_lines(path, lines)
            self.assertEqual(sweep_tasks.read_query_rows(folder), [])

    def test_noise_flag_follows_the_spread_of_repetitions(self):
        rows = [{"cpu": 1.0, "cpu_min": 1.0 - w, "cpu_max": 1.0 + w,
                 "repeats": 3, "status": "ok", "cost": 1.0, "size": 1}
                for w in (0.01, 0.3, 0.4)]
        self.assertEqual(sweep_tasks.query_figures(rows)["noisy"], "yes")
        self.assertEqual(sweep_tasks.query_figures(rows[:2])["noisy"], "no")

    def test_bootstrap_interval_is_reproducible_and_covers_the_median(self):
        rnd = random.Random(11)
        covered = 0
        for _ in range(100):
            sample = [rnd.lognormvariate(0, 1) for _ in range(21)]
            lo, hi = sweep_stats.median_interval(sample)
            self.assertEqual((lo, hi), sweep_stats.median_interval(sample))
            self.assertTrue(min(sample) <= lo <= sweep_stats.median(sample)
                            <= hi <= max(sample))
            covered += lo <= 1.0 <= hi  # the true median of lognormal(0, 1)
        # The percentile bootstrap of a median of 21 covers a little less
        # than its nominal 95 %; far less means the wrong resampling.
        self.assertGreaterEqual(covered, 80)
        self.assertEqual(sweep_stats.median_interval([3e-4] * 5),
                         (3e-4, 3e-4))

    def test_signed_rank_test_against_full_enumeration_and_scipy(self):
        def enumerated(d):
            d = [x for x in d if x != 0]
            ranks = sweep_stats.midranks([abs(x) for x in d])
            w = sum(r for r, x in zip(ranks, d) if x > 0)
            sums = [sum(r for r, bit in zip(ranks, range(len(d)))
                        if mask >> bit & 1) for mask in range(2 ** len(d))]
            low = sum(1 for s in sums if s <= w + 1e-9) / len(sums)
            high = sum(1 for s in sums if s >= w - 1e-9) / len(sums)
            return min(1.0, 2 * min(low, high)), high

        rnd = random.Random(5)
        samples = [[rnd.gauss(0.4, 1) for _ in range(n)] for n in (3, 8, 12)]
        samples += [[1, 2, 2, 3, -1, 4, 5, 5, -2, 6, 0],  # ties and a zero
                    [-3, -1, -4, -1, -5, -9, -2, -6]]
        for d in samples:
            with self.subTest(d=d):
                two, above = enumerated(d)
                self.assertAlmostEqual(sweep_stats.wilcoxon(d), two)
                self.assertAlmostEqual(sweep_stats.wilcoxon(d, "greater"),
                                       above)
        self.assertEqual(sweep_stats.wilcoxon([0, 0]), 1.0)
        try:
            from scipy import stats
        except ImportError:
            return
        for n in (20, 40, 70):
            d = [rnd.gauss(0.3, 1) for _ in range(n)]
            with self.subTest(n=n):
                for alt in ("two-sided", "greater"):
                    want = stats.wilcoxon(d, correction=n > 40,
                                          alternative=alt,
                                          method="exact" if n <= 40 else
                                          "approx").pvalue
                    self.assertAlmostEqual(sweep_stats.wilcoxon(d, alt), want,
                                           places=9)

    def test_holm_adjustment(self):
        self.assertEqual(sweep_stats.holm([0.01, 0.04, 0.03, 0.5]),
                         [0.04, 0.09, 0.09, 0.5])
        self.assertEqual(sweep_stats.holm([0.3, 0.001]), [0.3, 0.002])

    def test_every_number_in_one_format(self):
        cases = [(9.44865e-05, "0.0000944865"),
                 (0.0001235659, "0.0001235659"), (1e-13, "0"),
                 (0.1 + 0.2, "0.3"), (-0.0, "0"), (12.5, "12.5"), (3.0, "3"),
                 (1234567.25, "1234567.25"), (7, "7"), (None, ""),
                 ("ok", "ok")]
        for v, text in cases:
            with self.subTest(v=v):
                self.assertEqual(sweep_results.format_value(v), text)


def summary_fixture():
    """summary.csv rows of two measures, two algorithms and two keyword
    counts; one median rests on stopped queries, one entry is partial."""
    rows = []
    for m, mname in ((1, "MaxMax"), (3, "Sum")):
        for alg, label in ((1, "Exact_A"), (2, "Appro")):
            for k in (3, 5):
                t = 0.0004 * alg * k * m
                rows.append({
                    "dataset": "gaz_100k", "obj_n": "100000", "alg": str(alg),
                    "alg_label": label, "cost_measure": str(m),
                    "measure_name": mname, "q_key_n": str(k), "low": "0",
                    "high": "10", "status": "partial" if (alg, k, m) == (
                        2, 5, 3) else "ok",
                    "cpu_median": repr(t), "cpu_median_lo": repr(t * 0.9),
                    "cpu_median_hi": repr(t * 1.2),
                    "cpu_median_bound": "at least" if (alg, k) == (1, 5)
                    else "exact",
                    "ratio_mean": "1" if alg == 1 else "1.0625",
                    "ratio_mean_min": "1" if alg == 1 else "1.03125",
                    "ratio_mean_max": "1" if alg == 1 else "1.125",
                    "ratio_max": "1" if alg == 1 else "1.5",
                    "size_mean": "3.5"})
    return rows


class SweepTablesAndPlots(unittest.TestCase):
    def test_tables_in_three_formats(self):
        rows = summary_fixture()
        md = sweep_tables.render(rows, "cpu_median", "md")
        self.assertIn("| 1 MaxMax | 2 Appro | 2.400 [2.160, 2.880] | "
                      "4.000 [3.600, 4.800] |", md)
        self.assertIn("| 3 Sum | 1 Exact_A | 3.600 [3.240, 4.320] | "
                      "≥ 6.000 [5.400, 7.200] |", md)
        self.assertIn("| 3 Sum | 2 Appro | 7.200 [6.480, 8.640] | "
                      "12.000 [10.800, 14.400]* |", md)
        self.assertIn("| 1 MaxMax | 2 Appro | 1.062 [1.031, 1.125] | "
                      "1.062 [1.031, 1.125] |",
                      sweep_tables.render(rows, "ratio_mean", "md"))
        self.assertIn("| 1.500 | 1.500 |",
                      sweep_tables.render(rows, "ratio_max", "md"))

        tex = sweep_tables.render(rows, "cpu_median", "latex")
        for part in ("\\toprule", "\\midrule", "\\bottomrule",
                     "\\caption{gaz\\_100k, keyword window 0--10",
                     "3 Sum & 1 Exact\\_A & 3.600 [3.240, 4.320] & "
                     "$\\geq$ 6.000 [5.400, 7.200] \\\\",
                     " & 2 Appro & 7.200"):
            self.assertIn(part, tex)
        self.assertEqual(tex.count("\\begin{tabular}{llrr}"), 1)

        tables = json.loads(sweep_tables.render(rows, "cpu_median", "json"))
        self.assertEqual(len(tables), 1)
        self.assertEqual(tables[0]["q_key_n"], [3, 5])
        entry = tables[0]["rows"][2]["entries"]["5"]  # measure 3, alg 1
        self.assertEqual(tables[0]["rows"][2]["cost_measure"], 3)
        self.assertAlmostEqual(entry["value"], 6.0)
        self.assertEqual((entry["at_least"], entry["complete"]), (True, True))

    def test_plots_by_every_axis_with_only_what_is_drawn(self):
        tmp = tempfile.mkdtemp(prefix="sweep_plot_")
        self.addCleanup(shutil.rmtree, tmp, True)
        rows = summary_fixture()
        path = os.path.join(tmp, "summary.csv")
        with open(path, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=sorted(rows[0]))
            w.writeheader()
            w.writerows(rows)
        plot_python = "/usr/bin/python3" if os.access(
            "/usr/bin/python3", os.X_OK) else sys.executable
        for x, stem in (("q_key_n", "gaz_100k_measure1_w0-10"),
                        ("window", "gaz_100k_measure1_k3_by_window"),
                        ("dataset", "measure3_k5_w0-10_by_dataset"),
                        ("obj_n", "measure1_k5_w0-10_by_obj_n")):
            with self.subTest(x=x):
                run = subprocess.run(
                    [plot_python, os.path.join(TOOLS, "plot.py"), path,
                     "--out", tmp, "--x", x, "--size", "one-column",
                     "--panels", "cpu,ratio_max", "--font-size", "7"],
                    capture_output=True, text=True)
                if "matplotlib is missing" in run.stderr:
                    self.skipTest("no matplotlib")
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(os.path.join(tmp, stem + ".png"), "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        run = subprocess.run([plot_python, os.path.join(TOOLS, "plot.py"),
                              path, "--panels", "cpu,speed"],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("unknown speed", run.stderr)


def fake_sweep(folder, cells):
    """A sweep folder of finished cells: name -> (times, statuses,
    keywords or None)."""
    rows = []
    for name, (times, statuses, keywords) in cells.items():
        write_lines(os.path.join(folder, "cells", name, "queries.csv"),
                    query_lines(times, statuses, keywords))
        rows.append({"cell": name, "status": "ok", "config_hash": "c0ffee",
                     "mexo_version": "1.0.0", "build_type": "Release",
                     "mexo_hash": os.path.basename(folder)})
    with open(os.path.join(folder, "results.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=sweep_results.CSV_FIELDS,
                           restval="")
        w.writeheader()
        w.writerows(rows)


class CompareSweeps(unittest.TestCase):
    """Two sweep folders whose times differ by machine noise of a few per
    cent, one algorithm planted 30 % slower in B, one steadily 8 % slower
    (beyond the 5 % margin, within a 10 % threshold), one cell asked other
    queries in B."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sweep_cmp_")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        rnd = random.Random(3)
        self.a, self.b = (os.path.join(self.tmp, n) for n in ("a", "b"))
        a_cells, b_cells = {}, {}
        for alg in (1, 2, 6, 7):
            for seed in (1, 2, 3):
                name = "gaz_a%d_m1_k3_w0-10_s%d" % (alg, seed)
                times = [rnd.lognormvariate(-7, 1.2) for _ in range(20)]
                slow, noise = {6: (1.3, 0.03), 7: (1.08, 0.005)}.get(
                    alg, (1.0, 0.03))
                later = [t * slow * rnd.uniform(1 - noise, 1 + noise)
                         for t in times]
                a_cells[name] = (times, None, None)
                b_cells[name] = (later, None, None)
        other = "gaz_a2_m1_k3_w0-10_s3"
        b_cells[other] = (b_cells[other][0], None,
                          ["9 %d" % n for n in range(20)])
        b_cells["gaz_a9_m1_k3_w0-10_s1"] = ([0.1] * 20, None, None)
        fake_sweep(self.a, a_cells)
        fake_sweep(self.b, b_cells)

    def run_compare(self, *extra):
        return subprocess.run([sys.executable, os.path.join(
            TOOLS, "compare.py"), self.a, self.b] + list(extra),
            capture_output=True, text=True)

    def test_planted_slowdown_is_flagged_and_noise_is_not(self):
        a, b = compare.load(self.a), compare.load(self.b)
        results, only = compare.compare(a, b)
        self.assertEqual(only, ["gaz_a9_m1_k3_w0-10_s1"])
        by = {r["cell"]: r for r in results}
        for name, r in by.items():
            with self.subTest(cell=name):
                if name == "gaz_a2_m1_k3_w0-10_s3":
                    self.assertIn("query 1 differs", r["note"])
                    self.assertNotIn("p", r)
                elif "_a6_" in name or "_a7_" in name:
                    self.assertEqual(r["verdict"], "slower")
                    lo, hi = r["interval"]
                    want = 1.3 if "_a6_" in name else 1.08
                    self.assertTrue(want * 0.95 < lo <= r["ratio"] <= hi <
                                    want * 1.05, (lo, hi))
                else:
                    self.assertEqual(r["verdict"], "same")
                    self.assertTrue(0.95 < r["ratio"] < 1.05)
        for threshold, status in (("0.1", 1), ("0.5", 0)):
            with self.subTest(fail_above=threshold):
                run = self.run_compare("--fail-above", threshold)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn("| gaz_a6_m1_k3_w0-10_s2 | 20 |", run.stdout)
                self.assertIn("6 slower, 0 faster, 5 without significant "
                              "difference of more than 5 %", run.stdout)
                if status:
                    self.assertIn("3 cells slower by more than 10 %: "
                                  "gaz_a6_m1_k3_w0-10_s1 (", run.stderr)
                    self.assertNotIn("_a7_", run.stderr)
        run = self.run_compare("--margin", "0.1")
        self.assertEqual(run.returncode, 0)
        self.assertIn("3 slower, 0 faster, 8 without", run.stdout)

    def test_reversed_order_reads_faster_and_stopped_queries_are_noted(self):
        self.a, self.b = self.b, self.a
        name = "gaz_a1_m1_k3_w0-10_s1"
        times = [float(n) / 1000 for n in range(1, 21)]
        fake_sweep(os.path.join(self.tmp, "c"), {name: (
            times, ["ok"] * 19 + ["time-limit"], None)})
        fake_sweep(os.path.join(self.tmp, "d"), {name: (times, None, None)})
        results, _ = compare.compare(compare.load(self.a),
                                     compare.load(self.b))
        self.assertEqual({r.get("verdict") for r in results if "_a6_" in
                          r["cell"] or "_a7_" in r["cell"]}, {"faster"})
        (r,), _ = compare.compare(compare.load(os.path.join(self.tmp, "c")),
                                  compare.load(os.path.join(self.tmp, "d")))
        self.assertEqual((r["ratio"], r["verdict"]), (1.0, "same"))
        self.assertIn("1 queries stopped at a limit", r["note"])
        run = subprocess.run([sys.executable, os.path.join(
            TOOLS, "compare.py"), self.a, os.path.join(self.tmp, "none")],
            capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("no results.csv", run.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


SLURM_PROGRAMS = ("munged", "mungekey", "slurmctld", "slurmd", "sbatch",
                  "squeue", "scancel", "sinfo")


@unittest.skipIf([p for p in SLURM_PROGRAMS if not shutil.which(p)],
                 "Slurm is not installed (missing: %s); tools/setup.sh test "
                 "installs slurm-wlm and munge" %
                 " ".join(p for p in SLURM_PROGRAMS if not shutil.which(p)))
class SlurmSweep(SweepTest):
    """The same grid through a one-node Slurm cluster and locally."""

    @classmethod
    def setUpClass(cls):
        cls.cluster = tempfile.mkdtemp(prefix="sweep_slurm_")
        cls.pids = []
        try:
            cls.start_cluster(cls.cluster)
        except Exception:
            cls.stop_cluster()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stop_cluster()

    @classmethod
    def start_cluster(cls, d):
        host = socket.gethostname().split(".")[0]
        user = getpass.getuser()
        for sub in ("state", "spool"):
            os.makedirs(os.path.join(d, sub))
        conf = os.path.join(d, "slurm.conf")
        settings = [
            ("ClusterName", "sweeptest"),
            ("SlurmctldHost", "%s(127.0.0.1)" % host),
            ("SlurmUser", user), ("SlurmdUser", user),
            ("AuthType", "auth/munge"),
            ("AuthInfo", "socket=%s/munge.sock" % d),
            ("StateSaveLocation", d + "/state"),
            ("SlurmdSpoolDir", d + "/spool"),
            ("SlurmctldPidFile", d + "/slurmctld.pid"),
            ("SlurmdPidFile", d + "/slurmd.pid"),
            ("SlurmctldLogFile", d + "/ctld.log"),
            ("SlurmdLogFile", d + "/d.log"),
            ("ProctrackType", "proctrack/linuxproc"),
            ("TaskPlugin", "task/none"), ("SelectType", "select/cons_tres"),
            ("SelectTypeParameters", "CR_Core"), ("ReturnToService", "2"),
            ("SlurmctldPort", str(free_port())),
            ("SlurmdPort", str(free_port())),
            ("JobAcctGatherType", "jobacct_gather/none"),
            ("NodeName", "%s NodeAddr=127.0.0.1 CPUs=%d State=UNKNOWN" % (
                host, min(os.cpu_count() or 2, 4))),
            ("PartitionName", "debug Nodes=%s Default=YES MaxTime=INFINITE "
             "State=UP" % host)]
        with open(conf, "w") as f:
            f.writelines("%s=%s\n" % kv for kv in settings)
        key = os.path.join(d, "munge.key")
        subprocess.run(["mungekey", "-c", "-k", key], check=True)
        os.chmod(key, 0o400)
        cls.env = dict(os.environ, SLURM_CONF=conf)
        cls.daemon(["munged", "--force", "--socket=%s/munge.sock" % d,
                    "--key-file=" + key, "--log-file=%s/munged.log" % d,
                    "--pid-file=%s/munged.pid" % d,
                    "--seed-file=%s/munged.seed" % d], d + "/munged.pid")
        cls.daemon(["slurmctld", "-f", conf], d + "/slurmctld.pid")
        cls.daemon(["slurmd", "-f", conf], d + "/slurmd.pid")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            state = subprocess.run(["sinfo", "-h", "-o", "%t"], env=cls.env,
                                   capture_output=True, text=True).stdout
            if state.strip() == "idle":
                return
            time.sleep(0.5)
        raise RuntimeError("the Slurm node did not come up:\n" + "".join(
            open(os.path.join(d, log)).read()[-2000:]
            for log in ("ctld.log", "d.log") if os.path.exists(
                os.path.join(d, log))))

    @classmethod
    def daemon(cls, cmd, pid_file):
        subprocess.run(cmd, check=True, env=cls.env)
        # The daemon makes its pid file before it writes the number.
        deadline = time.monotonic() + 20
        words = []
        while not words and time.monotonic() < deadline:
            if os.path.exists(pid_file):
                with open(pid_file) as f:
                    words = f.read().split()
            if not words:
                time.sleep(0.1)
        if not words:
            raise RuntimeError("%s wrote no pid to %s" % (cmd[0], pid_file))
        cls.pids.append(int(words[0]))

    @classmethod
    def stop_cluster(cls):
        for pid in reversed(cls.pids):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for pid in cls.pids:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.1)
        shutil.rmtree(cls.cluster, True)

    def test_slurm_rows_equal_local_rows_and_lost_tasks_fail(self):
        lost = "gaz_a%d_m1_k3_w0-100_s1" % self.appro1[0]
        spinning = "gaz_a%d_m1_k2_w0-100_s1" % self.exact1[0]
        # Spins in one cell until its CPU limit, and (through Slurm) kills
        # the task that runs it for another, so no outcome is written.
        script = """\
#!/bin/sh
case "$(pwd)" in */%s) while :; do :; done;; esac
%s
exec '%s' "$@"
"""
        spinner = write_script(os.path.join(self.tmp, "spinning-mexo"),
                               script % (spinning, "", MEXO))
        wrapper = write_script(os.path.join(self.tmp, "dying-mexo"), script % (
            spinning, 'case "$(pwd)" in */%s) kill -9 $PPID; exit 1;; esac' %
            lost, MEXO))
        grid = self.write_grid(self.grid(algorithms=[self.exact1[0],
                                                     self.appro1[0]],
                                         q_key_n=[2, 3, self.vocab + 1],
                                         seeds=[1], timeout=1.5))
        local = os.path.join(self.tmp, "local")
        self.check_ran(sweep(grid, local, "--no-plot", mexo=spinner), 1)
        out = os.path.join(self.tmp, "slurm")
        run = sweep(grid, out, "--backend", "slurm", "--no-plot",
                    mexo=wrapper, env=self.env)
        self.check_ran(run, 1)
        self.assertIn("slurm: job array", run.stdout)
        expected = stable(read_rows(os.path.join(local, "results.csv")))
        got = stable(read_rows(os.path.join(out, "results.csv")))
        self.assertEqual(set(got), set(expected))
        row = dict(zip(STABLE, got.pop(lost)))
        self.assertEqual(row["status"], "failed")
        self.assertIn("the Slurm task ended without a result",
                      row["message"])
        expected.pop(lost)
        self.assertEqual(got, expected)
        self.assertTrue(any(r[1] == "failed" and "Insufficient keywords!" in
                            r[2] for r in got.values()))
        self.assertEqual(got[spinning][1:3], ("cpu-limit", "stopped at the "
                                              "CPU time limit of 1.5 s"))


if __name__ == "__main__":
    MEXO = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # Status 77 tells ctest that everything selected was skipped.
    sys.exit(77 if result.testsRun and len(result.skipped) ==
             result.testsRun else 0)
