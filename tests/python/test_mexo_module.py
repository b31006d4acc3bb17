"""The Python module against mexo runs of the same settings.

Every answer, its order and its cost, the workload and the error messages
are compared with what the command line writes to result.txt, queries.csv
and standard error for the same configuration; the answers are also checked
against a brute-force optimum and for covering their query.  The module comes
from MEXO_PYTHON_DIR, the program from MEXO_BIN.
"""
import math
import os
import shutil
import struct
import subprocess
import sys

import pytest

sys.path.insert(0, os.environ["MEXO_PYTHON_DIR"])
import mexo  # noqa: E402

MEXO_BIN = os.environ["MEXO_BIN"]
SOURCE = os.environ["MEXO_SOURCE_DIR"]
EXAMPLE = os.path.join(SOURCE, "example")
GAZETTEER = os.path.join(EXAMPLE, "gazetteer")

# The example configuration's workload: q_key_n, q_set_size, low, high, seed.
EXAMPLE_WORKLOAD = (3, 10, 10, 60, 7)


def algorithms():
    """(number, accepted measures, exact measures, most keywords) per row of mexo --list-algorithms."""
    out = subprocess.run([MEXO_BIN, "--list-algorithms"], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines()[1:]:
        alg, _label, accepts, exact, limit = line.split("\t")
        numbers = lambda field: set() if field == "-" else {int(m) for m in field.split(",")}
        rows.append((int(alg), numbers(accepts), numbers(exact), 0 if limit == "-" else int(limit.split("<=")[1])))
    return rows


def as_float(v):
    """v rounded to a float, as the program holds coordinates."""
    return struct.unpack("f", struct.pack("f", v))[0]


def read_dataset(folder):
    """Locations (as the program holds them) and keyword sets by id."""
    locs, keys = {}, {}
    with open(os.path.join(folder, "loc.txt")) as f:
        for line in f:
            if line.strip():
                fields = line.strip().split(",")
                locs[int(fields[0])] = tuple(as_float(float(v)) for v in fields[1:])
    with open(os.path.join(folder, "doc.txt")) as f:
        for line in f:
            if line.strip():
                fields = line.strip().split(",")
                keys[int(fields[0])] = {int(k) for k in fields[1:] if k}
    return locs, keys


def run_mexo(folder, data, measure, alg, workload, tree_tag=0, tree="tree.txt"):
    """A mexo run in folder on the data folder's files; (status, stdout, stderr)."""
    q_key_n, q_set_size, low, high, seed = workload
    loc = os.path.join(data, "loc.txt")
    obj_n = sum(1 for line in open(loc) if line.strip()) if os.path.exists(loc) else 1
    config = (f"{measure}\n{alg}\n2 {obj_n} {os.path.join(data, 'loc.txt')}\n0 {os.path.join(data, 'doc.txt')}\n"
              f"{tree_tag} {tree}\n{q_key_n} {q_set_size}\n{low} {high}\n{seed}\n")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.txt"), "w") as f:
        f.write(config)
    r = subprocess.run([MEXO_BIN], cwd=folder, capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def result_ids(folder):
    """The answer ids of every block of result.txt, in the answer's order."""
    blocks, ids, in_answer = [], None, False
    for line in open(os.path.join(folder, "result.txt")):
        line = line.rstrip("\n")
        if line.startswith("Query #"):
            ids, in_answer = [], False
        elif line.startswith("Locations:"):
            in_answer = True
        elif line.startswith("Cost:"):
            blocks.append(ids[1:])  # the first line of the answer is its size
            in_answer = False
        elif in_answer and line:
            ids.append(int(line.split(":")[0]))
    return blocks


def csv_rows(folder):
    with open(os.path.join(folder, "queries.csv")) as f:
        header = f.readline().rstrip("\n").split(",")
        return [dict(zip(header, line.rstrip("\n").split(","))) for line in f]


def answers_of(idx, alg, measure, queries):
    return [idx.query(alg=alg, measure=measure, keywords=k, location=loc) for k, loc in queries]


def assert_same_as_run(answers, folder, what):
    rows, blocks = csv_rows(folder), result_ids(folder)
    assert len(answers) == len(rows) == len(blocks), what
    for n, (a, row, ids) in enumerate(zip(answers, rows, blocks), 1):
        assert a.ids == ids, f"{what}, query {n}: the answer's ids and order"
        assert "%.12g" % a.cost == row["cost"], f"{what}, query {n}: the cost"
        assert a.status == row["status"], f"{what}, query {n}"


@pytest.fixture(scope="module")
def example_runs(tmp_path_factory):
    """One mexo run per algorithm on the example configuration (measure 1)."""
    root = tmp_path_factory.mktemp("runs")
    runs = {}
    for alg, _accepts, _exact, _most in algorithms():
        folder = str(root / f"alg{alg}")
        status, _out, err = run_mexo(folder, EXAMPLE, 1, alg, EXAMPLE_WORKLOAD)
        assert status == 0, err
        runs[alg] = folder
    return runs


@pytest.fixture
def example_index():
    with mexo.Index.build(os.path.join(EXAMPLE, "loc.txt"), os.path.join(EXAMPLE, "doc.txt"), dim=2) as idx:
        yield idx


def test_workload_is_the_command_lines(example_runs, example_index):
    queries = example_index.workload(*EXAMPLE_WORKLOAD)
    rows = csv_rows(example_runs[1])
    assert len(queries) == len(rows) == EXAMPLE_WORKLOAD[1]
    for (keys, loc), row in zip(queries, rows):
        assert " ".join("%d" % k for k in keys) == row["keywords"]
        assert " ".join("%.9g" % c for c in loc) == row["location"]
    assert example_index.workload(*EXAMPLE_WORKLOAD) == queries, "a seed fixes the batch"


def test_every_algorithm_answers_as_the_command_line(example_runs, example_index):
    queries = example_index.workload(*EXAMPLE_WORKLOAD)
    locs, keys = read_dataset(EXAMPLE)
    for alg, folder in example_runs.items():
        answers = answers_of(example_index, alg, 1, queries)
        assert_same_as_run(answers, folder, f"algorithm {alg}")
        for (q_keys, q_loc), a in zip(queries, answers):
            held = set().union(*(keys[i] for i in a.ids))
            assert set(q_keys) <= held, f"algorithm {alg}: the answer covers the query"
            far = max(math.dist(q_loc, locs[i]) for i in a.ids)
            diam = max(math.dist(locs[i], locs[j]) for i in a.ids for j in a.ids)
            assert a.cost == pytest.approx(far + diam, rel=1e-6), f"algorithm {alg}: measure 1 is far + diam"
            assert a.seconds >= 0 and a.index_memory_mb > 0 and a.query_memory_mb > 0


def test_saved_tree_is_the_one_the_command_line_loads(example_runs, example_index, tmp_path):
    queries = example_index.workload(*EXAMPLE_WORKLOAD)
    tree = str(tmp_path / "saved_tree.txt")
    example_index.save(tree)
    example_index.close()
    folder = str(tmp_path / "load_run")
    status, _out, err = run_mexo(folder, EXAMPLE, 1, 1, EXAMPLE_WORKLOAD, tree_tag=1, tree=tree)
    assert status == 0, err
    with mexo.Index.load(os.path.join(EXAMPLE, "loc.txt"), os.path.join(EXAMPLE, "doc.txt"), tree) as loaded:
        assert loaded.workload(*EXAMPLE_WORKLOAD) == queries
        answers = answers_of(loaded, 1, 1, queries)
    assert_same_as_run(answers, folder, "loaded tree")
    assert_same_as_run(answers, example_runs[1], "loaded tree against the building run")


def test_far_query_against_brute_force(example_index):
    """Under measure 4 the least cost is the largest distance from the query
    to the nearest holder of a keyword; exact algorithms reach it, none goes
    below.  The query lies far outside the data, with a rare, a common and a
    middling keyword."""
    locs, keys = read_dataset(EXAMPLE)
    holders = {}
    for i, ks in keys.items():
        for k in ks:
            holders.setdefault(k, []).append(i)
    by_count = sorted(holders, key=lambda k: (len(holders[k]), k))
    q_keys = [by_count[0], by_count[-1], by_count[len(by_count) // 2]]
    for loc in [(1e7, -1e7), (-3.5, 0.0)]:
        best = max(min(math.dist(loc, locs[i]) for i in holders[k]) for k in q_keys)
        for alg, accepts, exact, _most in algorithms():
            if 4 not in accepts:
                continue
            a = example_index.query(alg=alg, measure=4, keywords=q_keys, location=loc)
            assert set(q_keys) <= set().union(*(keys[i] for i in a.ids)), f"algorithm {alg} at {loc}"
            far = max(math.dist(loc, locs[i]) for i in a.ids)
            assert a.cost == pytest.approx(far, rel=1e-6), f"algorithm {alg} at {loc}: the cost is far"
            assert far >= best * (1 - 1e-12), f"algorithm {alg} at {loc}"
            if 4 in exact:
                assert far <= best * (1 + 1e-12), f"algorithm {alg} at {loc}"


def test_two_indexes_in_one_interpreter(example_runs, tmp_path):
    """The example and the gazetteer open side by side, answering in turn,
    each exactly as the command line does on its own data."""
    folder = str(tmp_path / "gazetteer")
    status, _out, err = run_mexo(folder, GAZETTEER, 1, 10, EXAMPLE_WORKLOAD)
    assert status == 0, err
    first = mexo.Index.build(os.path.join(EXAMPLE, "loc.txt"), os.path.join(EXAMPLE, "doc.txt"))
    second = mexo.Index.build(os.path.join(GAZETTEER, "loc.txt"), os.path.join(GAZETTEER, "doc.txt"))
    assert (first.obj_n, second.obj_n) == (5000, 4000)
    first_queries, second_queries = first.workload(*EXAMPLE_WORKLOAD), second.workload(*EXAMPLE_WORKLOAD)
    first_answers, second_answers = [], []
    for (k1, l1), (k2, l2) in zip(first_queries, second_queries):
        first_answers.append(first.query(alg=1, measure=1, keywords=k1, location=l1))
        second_answers.append(second.query(alg=10, measure=1, keywords=k2, location=l2))
    assert_same_as_run(first_answers, example_runs[1], "example, algorithm 1, beside the gazetteer")
    assert_same_as_run(second_answers, folder, "gazetteer, algorithm 10, beside the example")
    first.close()
    with pytest.raises(mexo.StateError, match="^the index is closed.$"):
        first.query(alg=1, measure=1, keywords=first_queries[0][0], location=first_queries[0][1])
    again = second.query(alg=10, measure=1, keywords=second_queries[0][0], location=second_queries[0][1])
    assert again.ids == second_answers[0].ids and again.cost == second_answers[0].cost
    second.close()


def test_time_limit_ends_a_query_with_its_best_set(example_index):
    """Under a limit below a millisecond the search is tested at its first
    step: it ends with the nearest holders it starts from, still a cover."""
    _locs, keys = read_dataset(EXAMPLE)
    q_keys, loc = example_index.workload(8, 1, 0, 100, 3)[0]
    mexo.set_limits(seconds=1e-7)
    try:
        a = example_index.query(alg=3, measure=1, keywords=q_keys, location=loc)
    finally:
        mexo.set_limits(seconds=3600)
    assert a.status == "time-limit"
    assert set(q_keys) <= set().union(*(keys[i] for i in a.ids))
    assert example_index.query(alg=3, measure=4, keywords=q_keys[:2], location=loc).status == "ok"


# Settings the command line refuses with a message on standard error, and
# the call that must raise the same message (without "config.txt: ").
REFUSED = [
    # (why, measure, alg, workload, call)
    ("no such algorithm", 1, 99, EXAMPLE_WORKLOAD, lambda idx, q: idx.query(99, 1, q[0], q[1])),
    ("a measure algorithm 32 does not serve", 3, 32, EXAMPLE_WORKLOAD, lambda idx, q: idx.query(32, 3, q[0], q[1])),
    ("more keywords than the subset tables hold", 1, 8, (21, 1, 0, 100, 1),
     lambda idx, q: idx.query(8, 1, idx.workload(21, 1, 0, 100, 1)[0][0], q[1])),
    ("more keywords than the window holds", 1, 1, (20, 5, 99, 100, 1), lambda idx, q: idx.workload(20, 5, 99, 100, 1)),
    ("a band upside down", 1, 1, (3, 5, 60, 10, 1), lambda idx, q: idx.workload(3, 5, 60, 10, 1)),
]


@pytest.mark.parametrize("why,measure,alg,workload,call", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_settings_raise_the_command_lines_message(tmp_path, example_index, why, measure, alg, workload, call):
    status, _out, err = run_mexo(str(tmp_path), EXAMPLE, measure, alg, workload)
    assert status == 1 and err.endswith("\n"), why
    q = example_index.workload(*EXAMPLE_WORKLOAD)[0]
    with pytest.raises(mexo.ArgumentError) as raised:
        call(example_index, q)
    assert str(raised.value) == err[:-1].replace("config.txt: ", "", 1)


def example_lines(name):
    return open(os.path.join(EXAMPLE, name)).read().splitlines(keepends=True)


# Data and tree files the command line refuses: what each file of the
# folder holds (None: missing), and the tree file to load (None: build).
BAD_FILES = [
    ("no location file", {"loc.txt": None}, None),
    ("no keyword file", {"loc.txt": example_lines("loc.txt")}, None),
    ("a location record without its y", {"loc.txt": example_lines("loc.txt")[:40] + ["41,7.5\n"]}, None),
    ("a keyword record of another id", {"loc.txt": example_lines("loc.txt"),
                                        "doc.txt": example_lines("doc.txt")[:9] + ["99,4\n"]}, None),
    ("a tree of other data", {"loc.txt": example_lines("loc.txt"), "doc.txt": example_lines("doc.txt")},
     "other_tree.txt"),
]


@pytest.mark.parametrize("why,files,tree", BAD_FILES, ids=[c[0] for c in BAD_FILES])
def test_bad_files_raise_the_command_lines_message(tmp_path, why, files, tree):
    data = tmp_path / "data"
    data.mkdir()
    for name, lines in files.items():
        if lines is not None:
            (data / name).write_text("".join(lines))
    if tree is not None:
        tree = str(tmp_path / tree)
        with mexo.Index.build(os.path.join(GAZETTEER, "loc.txt"), os.path.join(GAZETTEER, "doc.txt")) as other:
            other.save(tree)
    status, _out, err = run_mexo(str(tmp_path / "run"), str(data), 1, 1, EXAMPLE_WORKLOAD,
                                 tree_tag=0 if tree is None else 1, tree=tree or "tree.txt")
    assert status == 1, why
    loc, doc = str(data / "loc.txt"), str(data / "doc.txt")
    with pytest.raises(mexo.InputError) as raised:
        if tree is None:
            mexo.Index.build(loc, doc, obj_n=5000)
        else:
            mexo.Index.load(loc, doc, tree, obj_n=5000)
    assert str(raised.value) + "\n" == err, why
    assert isinstance(raised.value, OSError) and isinstance(raised.value, mexo.Error)


def test_queries_outside_the_rules(example_index):
    q_keys, loc = example_index.workload(*EXAMPLE_WORKLOAD)[0]
    cases = [
        ({"keywords": q_keys + [999999]}, "^Query keyword 999999 is held by no object of the dataset.$"),
        ({"keywords": q_keys + q_keys[:1]}, f"^keyword {q_keys[0]} is in the query twice.$"),
        ({"keywords": []}, "^a query needs at least one keyword.$"),
        ({"location": (1.0, 2.0, 3.0)}, "^the query location has 3 coordinates, but dim is 2.$"),
        ({"location": (float("nan"), 2.0)}, "^coordinate 1 of the query location is nan, beyond"),
        ({"location": (1.0, 1e30)}, "^coordinate 2 of the query location is 1e\\+30, beyond"),
        ({"measure": 9}, "^Cost measurement undefined: the cost measure must be 1 to 8, not 9.$"),
    ]
    for change, message in cases:
        args = {"alg": 1, "measure": 1, "keywords": q_keys, "location": loc, **change}
        with pytest.raises(mexo.ArgumentError, match=message):
            example_index.query(**args)
    # Refused calls leave the index as it was: the next query still answers.
    assert example_index.query(alg=1, measure=1, keywords=q_keys, location=loc).status == "ok"
