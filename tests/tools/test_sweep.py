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
import json
import os
import random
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
        ]
        if refused:
            a, m = refused[0]
            cases.append(({"algorithms": [a], "cost_measures": [m]},
                          ["algorithm %d does not serve cost measure %d" %
                           (a, m), "'exclude'"]))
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


def query_costs(out, cell):
    return {int(q["query"]): float(q["cost"]) for q in read_rows(
        os.path.join(out, "cells", cell, "queries.csv"))}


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
        sys.path.insert(0, TOOLS)
        import plot
        groups = plot.group_rows(summary)
        failed = [k for series in groups[("gaz", 1, "MaxMax", 0, 100)].values()
                  for panel in plot.PANELS
                  for k, v in plot.series_points(series, panel[0], panel[1],
                                                 panel[3])[1]]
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
        deadline = time.monotonic() + 20
        while not os.path.exists(pid_file) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(pid_file) as f:
            cls.pids.append(int(f.read().split()[0]))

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
        # Kills the task that runs it for one cell, so no outcome is written.
        wrapper = write_script(os.path.join(self.tmp, "dying-mexo"), """\
#!/bin/sh
case "$(pwd)" in */%s) kill -9 $PPID; exit 1;; esac
exec '%s' "$@"
""" % (lost, MEXO))
        grid = self.write_grid(self.grid(algorithms=[self.exact1[0],
                                                     self.appro1[0]],
                                         q_key_n=[2, 3, self.vocab + 1],
                                         seeds=[1]))
        local = os.path.join(self.tmp, "local")
        self.check_ran(sweep(grid, local, "--no-plot"), 1)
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


if __name__ == "__main__":
    MEXO = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # Status 77 tells ctest that everything selected was skipped.
    sys.exit(77 if result.testsRun and len(result.skipped) ==
             result.testsRun else 0)
