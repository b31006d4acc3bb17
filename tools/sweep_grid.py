"""The sweep's grid: mexo's algorithm and measure tables, the checks of a
grid file and its cells, and the stamps that tell whether a cell's
configuration changed.

Every problem found is collected and raised at once as a GridError, so that
nothing runs until the grid is right.
"""

import difflib
import hashlib
import json
import os
import re
import subprocess
import tempfile

GRID_KEYS = {"datasets", "algorithms", "cost_measures", "q_key_n", "windows",
             "q_set_size", "seed", "seeds", "timeout", "tree_timeout",
             "wall_guard", "time_limit", "repeat", "exclude"}
DATASET_KEYS = {"name", "loc_file", "doc_file", "obj_n", "key_n", "dim"}
EXCLUDE_KEYS = {"dataset", "alg", "cost_measure", "q_key_n", "window", "seed"}
SAFE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*\Z")
LIMIT = re.compile(r"([a-z_]+)(<=|>=|<|>|==)(-?\d+)\Z")


class GridError(Exception):
    """The grid, the datasets or mexo cannot serve the sweep; one line each."""

    def __init__(self, problems):
        super().__init__("\n".join(problems))
        self.problems = problems


def last_line(text):
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    return lines[-1] if lines else ""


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


def parse_measure_table(text):
    """measure number -> {name, cost} from the TAB-separated table of
    `mexo --list-measures` (a header line, then one per measure)."""
    lines = [l for l in text.splitlines() if l.strip()]
    table = {}
    try:
        for line in lines[1:]:
            measure, name, cost = line.split("\t")
            table[int(measure)] = {"name": name, "cost": cost}
    except ValueError:
        raise GridError(["cannot read mexo --list-measures: %r" % line])
    if not table:
        raise GridError(["mexo --list-measures lists no measure"])
    return table


def build_type_of(mexo, version):
    """The build type `mexo --version` names, or else CMAKE_BUILD_TYPE of the
    build folder holding mexo, when there is one."""
    m = re.search(r"\bbuild ([A-Za-z]+)\)", version)
    if m:
        return m.group(1)
    cache = os.path.join(os.path.dirname(mexo), "CMakeCache.txt")
    try:
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "unknown"
    except OSError:
        pass
    return "unknown"


def file_hash(path):
    """The first 16 hex digits of the file's SHA-256: two builds that differ
    in any byte differ here."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:16]


def describe_mexo(mexo):
    """Path, version line, commit, build type and executable hash of mexo,
    and its algorithm and measure tables."""
    line = mexo_output(mexo, "--version").strip()
    number = re.match(r"mexo (\S+)", line)
    commit = re.search(r"\(commit ([0-9a-f]{7,40}|unknown)\b", line)
    try:
        exe_hash = file_hash(mexo)
    except OSError as e:
        raise GridError(["cannot read %s: %s" % (mexo, e.strerror)])
    return {"path": mexo, "version": number.group(1) if number else line,
            "version_line": line,
            "commit": commit.group(1) if commit else "unknown",
            "build_type": build_type_of(mexo, line), "hash": exe_hash,
            "algorithms": parse_algorithms(mexo_output(mexo,
                                                       "--list-algorithms")),
            "measures": parse_measure_table(mexo_output(mexo,
                                                        "--list-measures"))}


# ---------------------------------------------------------------- grid ----

def wall_guard(cpu_limit):
    """Default wall-clock seconds after which a task is killed whatever its
    CPU time: only a stalled or starved process gets there."""
    return 2 * cpu_limit + 60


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


def load_grid(path, table, measures):
    """The checked grid against mexo's algorithm and measure tables: datasets,
    the cell list and the settings.  Raises GridError with every problem
    found."""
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
    cost_measures = int_list(grid, "cost_measures", problems, 1)
    ks = int_list(grid, "q_key_n", problems, 1)
    for alg in algs:
        if alg not in table:
            problems.append("algorithm %d is not one of mexo's: %s" %
                            (alg, " ".join(map(str, sorted(table)))))
    for m in cost_measures:
        if m not in measures:
            problems.append("cost measure %d is not one of %d to %d" %
                            (m, min(measures), max(measures)))
    settings = {
        "windows": check_windows(grid, problems),
        "seeds": check_seeds(grid, problems),
        "q_set_size": number(grid, "q_set_size", 10, problems, True),
        "timeout": number(grid, "timeout", 3600, problems),
        "tree_timeout": number(grid, "tree_timeout", 3600, problems),
        "wall_guard": number(grid, "wall_guard", None, problems)
        if "wall_guard" in grid else None,
        "time_limit": number(grid, "time_limit", 3600, problems),
        "repeat": number(grid, "repeat", 1, problems, True),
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
    good = [d for d in datasets if "obj_n" in d and d["name"] is not None]
    cells = make_cells(good, [a for a in algs if a in table],
                       [m for m in cost_measures if m in measures], ks,
                       settings, excludes)
    by_name = {d["name"]: d for d in good}
    refused = [(c["cell"], refusal(table, c, by_name[c["dataset"]]))
               for c in cells]
    refused = ["%s: %s" % r for r in refused if r[1]]
    if refused:
        problems += refused + [
            "leave such cells out with an 'exclude' entry, e.g. "
            "{\"alg\": 32, \"cost_measure\": 3}"]
    if not cells and not problems:
        problems.append("the grid has no cell left after 'exclude'")
    if problems:
        raise GridError(problems)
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
                                "dataset": ds["name"], "obj_n": ds["obj_n"],
                                "alg": alg,
                                "cost_measure": m, "q_key_n": k, "low": low,
                                "high": high, "seed": seed,
                                "q_set_size": settings["q_set_size"],
                                "timeout": settings["timeout"],
                                "wall_guard": settings["wall_guard"] or
                                wall_guard(settings["timeout"]),
                                "time_limit": settings["time_limit"],
                                "repeat": settings["repeat"]}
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
                                  "timeout", "wall_guard", "time_limit",
                                  "repeat")}
    items["data"] = stamp
    text = json.dumps(items, sort_keys=True)
    return hashlib.sha256(text.encode()).hexdigest()[:16]
