#!/usr/bin/env python3
"""Compare the CPU times of two sweeps of the same grid, cell by cell.

A and B are sweep folders.  Cells of the same name were asked the same
queries (the same seed draws the same batch; this is checked query by
query), so each cell's queries are paired: the table gives the ratio of
B's median per-query time to A's with its 95 % bootstrap interval (query
pairs resampled together) and the Wilcoxon signed-rank test of the paired
differences, its p-value adjusted over all compared cells by Holm's method
so that one run of many cells raises a false alarm in at most 5 % of runs.
With --fail-above X the exit status is 1 when any cell is significantly
slower in B by more than the fraction X (0.1: 10 %): a regression check.
Status 2: a folder cannot be read.
"""

import argparse
import os
import sys

from sweep_results import FINISHED, read_results
from sweep_stats import holm, median, ratio_interval, wilcoxon
from sweep_tasks import read_query_rows

ALPHA = 0.05


class Unreadable(Exception):
    pass


def load(folder):
    """cell name -> (row, {query number: query}) of a sweep's finished
    cells that answered queries."""
    path = os.path.join(folder, "results.csv")
    if not os.path.isfile(path):
        raise Unreadable("%s: no results.csv (not a sweep folder?)" % folder)
    cells = {}
    for row in read_results(path):
        if row["status"] not in FINISHED:
            continue
        queries = read_query_rows(os.path.join(folder, "cells", row["cell"]))
        if queries:
            cells[row["cell"]] = (row, {q["query"]: q for q in queries})
    return cells


def builds(cells):
    found = {(r.get("mexo_version", ""), r.get("build_type", ""),
              r.get("mexo_hash", "")) for r, _ in cells.values()}
    return "; ".join("%s, %s, hash %s" % b for b in sorted(found)) or "-"


def pair_cell(name, a, b):
    """The paired figures of one cell, or a reason it cannot be paired."""
    (_, qa), (_, qb) = a, b
    common = sorted(set(qa) & set(qb))
    for n in common:
        if (qa[n]["keywords"], qa[n]["location"]) != (qb[n]["keywords"],
                                                      qb[n]["location"]):
            return {"cell": name, "note": "query %d differs: not the same "
                    "queries" % n}
    if not common:
        return {"cell": name, "note": "no query answered in both"}
    ta = [qa[n]["cpu"] for n in common]
    tb = [qb[n]["cpu"] for n in common]
    stopped = sum(1 for n in common
                  if "ok" != qa[n]["status"] or "ok" != qb[n]["status"])
    ma, mb = median(ta), median(tb)
    res = {"cell": name, "n": len(common), "a": ma, "b": mb,
           "p": wilcoxon([y - x for x, y in zip(ta, tb)]),
           "stopped": stopped, "note": ""}
    if ma > 0:
        res["ratio"] = mb / ma
        res["interval"] = ratio_interval(ta, tb)
    else:
        res["note"] = "A's median is 0"
    if stopped:
        res["note"] = "%d queries stopped at a limit: their times are lower " \
            "bounds" % stopped
    return res


def compare(a_cells, b_cells):
    """Paired figures of every cell in both sweeps, Holm-adjusted; and the
    cells of only one of them."""
    names = sorted(set(a_cells) & set(b_cells))
    results = [pair_cell(n, a_cells[n], b_cells[n]) for n in names]
    tested = [r for r in results if "p" in r]
    for r, adj in zip(tested, holm([r["p"] for r in tested])):
        r["p_holm"] = adj
        ratio = r.get("ratio")
        r["verdict"] = ("same" if adj >= ALPHA or ratio is None else
                        "slower" if ratio > 1 else "faster")
    only = sorted(set(a_cells) ^ set(b_cells))
    return results, only


def ms(x):
    return "%.4f" % (x * 1e3)


def markdown(a, b, a_cells, b_cells, results, only):
    lines = ["# %s (B) against %s (A)" % (b, a), "",
             "- A: %s" % builds(a_cells), "- B: %s" % builds(b_cells)]
    verdicts = [r.get("verdict") for r in results]
    lines.append("- %d cells compared: %d slower, %d faster, %d without "
                 "significant difference (Holm-adjusted p < %g), %d not "
                 "tested" % (len(results), verdicts.count("slower"),
                             verdicts.count("faster"), verdicts.count("same"),
                             ALPHA, verdicts.count(None)))
    if only:
        lines.append("- %d cells in one sweep only: %s" % (
            len(only), " ".join(only)))
    lines += ["", "| cell | queries | A median ms | B median ms | B/A | "
              "95 % interval | p | Holm p | verdict | note |",
              "|---|---|---|---|---|---|---|---|---|---|"]
    for r in results:
        if "p" not in r:
            lines.append("| %s |  |  |  |  |  |  |  |  | %s |" % (
                r["cell"], r["note"]))
            continue
        iv = r.get("interval")
        lines.append("| %s | %d | %s | %s | %s | %s | %.2g | %.2g | %s | %s |"
                     % (r["cell"], r["n"], ms(r["a"]), ms(r["b"]),
                        "%.3f" % r["ratio"] if "ratio" in r else "",
                        "%.3f-%.3f" % iv if iv else "", r["p"], r["p_holm"],
                        r["verdict"], r["note"]))
    return "\n".join(lines) + "\n"


def regressions(results, above):
    return [r for r in results if r.get("verdict") == "slower" and
            r["ratio"] > 1 + above]


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("a", help="the sweep folder to compare against")
    ap.add_argument("b", help="the sweep folder compared")
    ap.add_argument("--fail-above", type=float, metavar="X",
                    help="exit 1 when a cell of B is significantly slower "
                         "by more than the fraction X")
    ap.add_argument("--out", metavar="FILE", help="also write the Markdown "
                    "report to FILE")
    args = ap.parse_args(argv)
    if args.fail_above is not None and args.fail_above < 0:
        ap.error("--fail-above must be at least 0")
    try:
        a_cells, b_cells = load(args.a), load(args.b)
    except Unreadable as e:
        print("compare: %s" % e, file=sys.stderr)
        return 2
    results, only = compare(a_cells, b_cells)
    report = markdown(args.a, args.b, a_cells, b_cells, results, only)
    sys.stdout.write(report)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(report)
    if args.fail_above is not None:
        bad = regressions(results, args.fail_above)
        if bad:
            print("compare: %d cells slower by more than %g %%: %s" % (
                len(bad), 100 * args.fail_above,
                ", ".join("%s (%.3f)" % (r["cell"], r["ratio"])
                          for r in bad)), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
