#!/usr/bin/env python3
"""Show the answers of mexo runs in words, and draw them on a map.

A run folder is one where mexo ran: its config.txt names the dataset, its
queries.csv holds the answers (read by column name, so added columns do not
matter).  The dictionary is the words.tsv beside the keyword file, or the
one given with --words.  Without --map every query is listed with its
keywords as words and, for each answer object, the query words it holds.
--map N draws query N with matplotlib, one panel per run folder: the query
point, the answer objects labelled with their words, the circle whose
diameter is the answer's diameter pair, the distance to the farthest member
and, faint, the other holders of the query keywords.  The label of a panel
is the algorithm line of the folder's stdout.txt (where the sweep keeps
mexo's output), else the config's algorithm number.

Usage: show.py RUN_FOLDER... [--words FILE] [--query N] [--map N [--out FILE]]
"""

import argparse
import csv
import json
import math
import os
import re
import signal
import sys

QUERY_COLUMNS = ("query", "keywords", "location", "answer_ids", "cost")
NUMBER = re.compile(r"[-+]?(?:0[xX][0-9a-fA-F]+|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)")


class ShowError(Exception):
    """An input that cannot be shown; the message names the file."""


def c_int(text):
    """An integer as C's %i reads it: 0x hexadecimal, leading 0 octal."""
    t = text.strip()
    sign = -1 if t.startswith("-") else 1
    t = t.lstrip("+-")
    if t[:2].lower() == "0x":
        return sign * int(t[2:], 16)
    if len(t) > 1 and t.startswith("0"):
        return sign * int(t, 8)
    return sign * int(t)


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError as e:
        raise ShowError("cannot read %s: %s" % (path, e.strerror))


# ---- One run folder ----

class Run:
    """A run folder's config, dataset, dictionary and answers."""

    def __init__(self, folder, words_path=None):
        self.folder = folder
        items = read_text(os.path.join(folder, "config.txt")).split()
        if len(items) < 13:
            raise ShowError("%s: config.txt holds %d items, 13 at least expected"
                            % (folder, len(items)))
        try:
            self.measure, self.alg = c_int(items[0]), c_int(items[1])
            self.dim, obj_n = c_int(items[2]), c_int(items[3])
        except ValueError:
            raise ShowError("%s: config.txt does not start with four integers" % folder)
        loc_file = os.path.join(folder, items[4])
        doc_file = os.path.join(folder, items[6])
        self.words_path = words_path or os.path.join(os.path.dirname(doc_file), "words.tsv")
        self.words = read_words(self.words_path)
        self.locations = read_locations(loc_file, self.dim, obj_n)
        self.keywords = read_keywords(doc_file, obj_n)
        self.units = read_units(os.path.join(os.path.dirname(doc_file), "dataset.json"))
        self.queries = read_queries(os.path.join(folder, "queries.csv"))
        self.label = run_label(folder, self.alg, self.measure)

    def word(self, key):
        return self.words.get(key, "#%d" % key)

    def query(self, n):
        for q in self.queries:
            if q["query"] == n:
                return q
        raise ShowError("query %d is not in %s (it holds %s)" % (
            n, os.path.join(self.folder, "queries.csv"),
            "queries %d to %d" % (self.queries[0]["query"], self.queries[-1]["query"])
            if self.queries else "no query"))

    def point(self, oid):
        if oid not in self.locations:
            raise ShowError("answer object %d is not in the dataset of %s" % (oid, self.folder))
        return self.locations[oid]


def read_words(path):
    """{keyword id: word} from id<TAB>word<TAB>frequency lines after the header."""
    words = {}
    for n, line in enumerate(read_text(path).splitlines()[1:], 2):
        parts = line.split("\t")
        if len(parts) < 2:
            continue
        try:
            words[int(parts[0])] = parts[1]
        except ValueError:
            raise ShowError("%s:%d: the keyword id is not a number" % (path, n))
    return words


def records(path, limit):
    """The first limit non-blank lines of a dataset file."""
    out = []
    for line in read_text(path).splitlines():
        if line.strip():
            out.append(line)
            if len(out) == limit:
                break
    return out


def read_locations(path, dim, obj_n):
    locations = {}
    for n, line in enumerate(records(path, obj_n), 1):
        nums = NUMBER.findall(line)
        if len(nums) < dim + 1:
            raise ShowError("%s: record %d: fewer than %d coordinates" % (path, n, dim))
        locations[c_int(nums[0])] = tuple(float(v) for v in nums[1:dim + 1])
    return locations


def read_keywords(path, obj_n):
    keywords = {}
    for n, line in enumerate(records(path, obj_n), 1):
        parts = [p for p in re.split(r"[ ,]+", line.strip()) if p]
        try:
            keywords[c_int(parts[0])] = set(int(k) for k in parts[1:])
        except ValueError:
            raise ShowError("%s: record %d is not a list of numbers" % (path, n))
    return keywords


def read_units(path):
    """The coordinates' description that the importer left beside the
    dataset, or None."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f).get("coordinates")
    except (OSError, ValueError, AttributeError):
        return None


def read_queries(path):
    """queries.csv rows by column name: query number, keyword ids, location,
    answer ids and cost; a row cut short by a stopped run is left out."""
    lines = read_text(path).splitlines()
    header = next(csv.reader(lines[:1]), [])
    missing = [c for c in QUERY_COLUMNS if lines and c not in header]
    if missing:
        raise ShowError("%s has no column %s" % (path, ", ".join(missing)))
    queries = []
    for r in csv.DictReader(lines):
        try:
            queries.append({
                "query": int(r["query"]),
                "keywords": [int(k) for k in r["keywords"].split()],
                "location": tuple(float(v) for v in r["location"].split()),
                "answer": [int(i) for i in r["answer_ids"].split()],
                "cost": float(r["cost"]),
            })
        except (ValueError, AttributeError):
            continue
    return queries


def run_label(folder, alg, measure):
    """The algorithm and measure labels mexo printed, from stdout.txt: the
    lines after "Performing Queries ..." and before "Reading data ..."."""
    lines = read_text_or_empty(os.path.join(folder, "stdout.txt")).splitlines()
    label = measure_label = None
    for i, line in enumerate(lines):
        if line == "Performing Queries ..." and i + 1 < len(lines):
            label = lines[i + 1].rstrip(":")
        if line == "Reading data ..." and i > 0:
            measure_label = lines[i - 1].rstrip(":")
            if measure_label.startswith("The "):
                measure_label = measure_label[4:]
    if label is None:
        return "algorithm %d, measure %d" % (alg, measure)
    return label + (", " + measure_label if measure_label else "")


def read_text_or_empty(path):
    try:
        return read_text(path)
    except ShowError:
        return ""


# ---- Geometry of an answer ----

def distance(a, b):
    return math.dist(a, b)


def diameter_pair(points):
    """The two farthest points (the first pair found when several tie)."""
    best = (0.0, points[0], points[0])
    for i, a in enumerate(points):
        for b in points[i + 1:]:
            d = distance(a, b)
            if d > best[0]:
                best = (d, a, b)
    return best


def contributed(run, q, oid):
    """The query's keywords that the object holds, in the query's order."""
    held = run.keywords.get(oid, set())
    return [k for k in q["keywords"] if k in held]


# ---- Listing ----

def list_run(run, only, out):
    print("%s: %s" % (run.folder, run.label), file=out)
    for q in run.queries if only is None else [run.query(only)]:
        words = ", ".join("%s (%d)" % (run.word(k), k) for k in q["keywords"])
        loc = " ".join("%g" % v for v in q["location"])
        print("query %d: %s at %s; cost %.6g" % (q["query"], words, loc, q["cost"]), file=out)
        covered = set()
        for oid in q["answer"]:
            mine = contributed(run, q, oid)
            covered.update(mine)
            place = " ".join("%g" % v for v in run.point(oid))
            print("  %d at %s, %.6g from the query: %s" % (
                oid, place, distance(q["location"], run.point(oid)),
                ", ".join(run.word(k) for k in mine) or "(no query keyword)"), file=out)
        missing = [run.word(k) for k in q["keywords"] if k not in covered]
        if missing:
            print("  not covered: %s" % ", ".join(missing), file=out)


# ---- Map ----

def axis_names(units):
    if units and units.get("unit") == "km":
        return "east (km)", "north (km)"
    if units and units.get("unit") == "degrees":
        return "longitude (degrees)", "latitude (degrees)"
    return "x", "y"


def frame(runs, n):
    """One view for every panel: the query, the answers and their circles,
    with a margin."""
    xs, ys = [], []
    for run in runs:
        q = run.query(n)
        pts = [q["location"]] + [run.point(i) for i in q["answer"]]
        d, a, b = diameter_pair(pts[1:]) if len(pts) > 1 else (0.0, pts[0], pts[0])
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        xs += [p[0] for p in pts] + [mid[0] - d / 2, mid[0] + d / 2]
        ys += [p[1] for p in pts] + [mid[1] - d / 2, mid[1] + d / 2]
    span = max(max(xs) - min(xs), max(ys) - min(ys)) or 1.0
    m = span * 0.15
    return (min(xs) - m, max(xs) + m), (min(ys) - m, max(ys) + m)


def draw_panel(ax, run, q, view, patches):
    keys = set(q["keywords"])
    answer = set(q["answer"])
    faint = [p for oid, p in run.locations.items()
             if oid not in answer and run.keywords.get(oid, set()) & keys
             and view[0][0] <= p[0] <= view[0][1] and view[1][0] <= p[1] <= view[1][1]]
    if faint:
        ax.scatter([p[0] for p in faint], [p[1] for p in faint], s=10, c="0.6",
                   alpha=0.4, label="other holders", zorder=1)
    qx, qy = q["location"]
    ax.scatter([qx], [qy], marker="*", s=220, c="#d62728", label="query", zorder=4)
    pts = [run.point(i) for i in q["answer"]]
    ax.scatter([p[0] for p in pts], [p[1] for p in pts], s=50, c="#1f77b4",
               label="answer", zorder=3)
    for oid, p in zip(q["answer"], pts):
        words = ", ".join(run.word(k) for k in contributed(run, q, oid))
        ax.annotate("%d: %s" % (oid, words), p, textcoords="offset points", xytext=(6, 6),
                    fontsize=8, zorder=5)
    if pts:
        d, a, b = diameter_pair(pts)
        ax.add_patch(patches.Circle(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2), d / 2,
                                    fill=False, ls="--", ec="#1f77b4", zorder=2))
        ax.plot([a[0], b[0]], [a[1], b[1]], c="#1f77b4", lw=1, zorder=2,
                label="diameter %.4g" % d)
        far = max(pts, key=lambda p: distance(q["location"], p))
        ax.plot([qx, far[0]], [qy, far[1]], c="#d62728", lw=1, ls=":", zorder=2,
                label="farthest %.4g" % distance(q["location"], far))
    ax.set_xlim(*view[0])
    ax.set_ylim(*view[1])
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_title("%s\ncost %.6g, %d objects" % (run.label, q["cost"], len(pts)), fontsize=9)
    xl, yl = axis_names(run.units)
    ax.set_xlabel(xl)
    ax.set_ylabel(yl)
    ax.legend(fontsize=7, loc="best")


def draw_map(runs, n, out):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib import patches

    queries = [run.query(n) for run in runs]
    if any(run.dim != 2 for run in runs):
        raise ShowError("--map draws datasets of two dimensions only")
    base = queries[0]
    for run, q in zip(runs[1:], queries[1:]):
        if q["keywords"] != base["keywords"] or q["location"] != base["location"]:
            print("show.py: warning: query %d of %s differs from that of %s" % (
                n, run.folder, runs[0].folder), file=sys.stderr)
    view = frame(runs, n)
    fig, axes = plt.subplots(1, len(runs), figsize=(5.5 * len(runs), 5.5), squeeze=False)
    for ax, run, q in zip(axes[0], runs, queries):
        draw_panel(ax, run, q, view, patches)
    words = ", ".join(runs[0].word(k) for k in base["keywords"])
    fig.suptitle("query %d: %s" % (n, words), fontsize=11)
    fig.tight_layout()
    try:
        fig.savefig(out, dpi=110)
    except OSError as e:
        raise ShowError("cannot write %s: %s" % (out, e.strerror or e))
    finally:
        plt.close(fig)


def main(argv):
    p = argparse.ArgumentParser(description="List the answers of mexo runs in words, "
                                            "or draw one query's answers on a map.")
    p.add_argument("runs", nargs="+", metavar="RUN_FOLDER")
    p.add_argument("--words", help="the dictionary (default: words.tsv beside the keyword file)")
    p.add_argument("--query", type=int, metavar="N", help="list query N only")
    p.add_argument("--map", type=int, metavar="N", help="draw query N, one panel per folder")
    p.add_argument("--out", help="the picture, .png or .pdf (default: query_N.png in the "
                                 "first run folder)")
    opts = p.parse_args(argv)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a listing piped into head ends quietly
    if opts.out and opts.map is None:
        p.error("--out needs --map")
    if opts.out and os.path.splitext(opts.out)[1].lower() not in (".png", ".pdf"):
        p.error("--out must end in .png or .pdf")
    try:
        runs = [Run(folder, opts.words) for folder in opts.runs]
        if opts.map is None:
            for run in runs:
                list_run(run, opts.query, sys.stdout)
            return 0
        out = opts.out or os.path.join(opts.runs[0], "query_%d.png" % opts.map)
        draw_map(runs, opts.map, out)
        print(out)
    except ShowError as e:
        print("show.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
