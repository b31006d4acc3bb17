#!/usr/bin/env python3
"""Compare the CPU times of two sweeps of the same grid, cell by cell.

A and B are sweep folders.  Cells of the same name were asked the same
queries (the same seed draws the same batch; this is checked query by
query), so each cell's queries are paired: the table gives the ratio of
B's median per-query time to A's with its 95 % bootstrap interval (query
pairs resampled together), and a verdict from one-sided Wilcoxon
signed-rank tests of the paired log ratios: "slower" when B is slower than
A by more than the margin (default 5 %), "faster" when it is faster by more
than it, "same" otherwise.  The p-values are adjusted over all the tests of
all compared cells by Holm's method, so that one comparison of many cells
raises a false alarm in at most 5 % of runs, and the margin keeps the
steady few per cent by which two runs on a shared machine differ from
counting as a change.  With --fail-above X the exit status is 1 when any
cell of B is significantly slower than A by more than the fraction X (0.1:
10 %): a regression check.  Status 2: a folder cannot be read.
"""

import argparse
import math
import os
import sys

from sweep_results import FINISHED, read_results
from sweep_stats import holm, median, ratio_interval, wilcoxon
from sweep_tasks import read_query_rows

ALPHA = 0.05
MARGIN = 0.05
# Times below a nanosecond (none, with mexo's clock) count as one, so that
# every time has a logarithm.
FLOOR_S = 1e-9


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


def log_ratios(ta, tb):
    return [math.log(max(y, FLOOR_S)) - math.log(max(x, FLOOR_S))
            for x, y in zip(ta, tb)]


def beyond(logs, factor):
    """One-sided p that the paired log ratios are centred above
    log(factor) (factor > 1: slower by more than it) or below it (factor
    < 1: faster by more than it)."""
    shift = math.log(factor)
    sign = 1 if factor >= 1 else -1
    return wilcoxon([sign * (x - shift) for x in logs], "greater")


def pair_cell(name, a, b, margin):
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
    logs = log_ratios(ta, tb)
    res = {"cell": name, "n": len(common), "a": median(ta), "b": median(tb),
           "logs": logs, "p_slower": beyond(logs, 1 + margin),
           "p_faster": beyond(logs, 1 / (1 + margin)), "note": ""}
    if res["a"] > 0:
        res["ratio"] = res["b"] / res["a"]
        res["interval"] = ratio_interval(ta, tb)
    else:
        res["note"] = "A's median is 0"
    if stopped:
        res["note"] = "%d queries stopped at a limit: their times are lower " \
            "bounds" % stopped
    return res


def compare(a_cells, b_cells, margin=MARGIN):
    """Paired figures of every cell in both sweeps with their verdicts,
    Holm-adjusted over both tests of every cell; and the cells of only one
    of them."""
    names = sorted(set(a_cells) & set(b_cells))
    results = [pair_cell(n, a_cells[n], b_cells[n], margin) for n in names]
    tested = [r for r in results if "logs" in r]
    adjusted = holm([r[k] for r in tested for k in ("p_slower", "p_faster")])
    for i, r in enumerate(tested):
        r["p_slower"], r["p_faster"] = adjusted[2 * i], adjusted[2 * i + 1]
        r["p"] = min(r["p_slower"], r["p_faster"])
        r["verdict"] = ("slower" if r["p_slower"] < ALPHA else
                        "faster" if r["p_faster"] < ALPHA else "same")
    only = sorted(set(a_cells) ^ set(b_cells))
    return results, only


def regressions(results, above):
    """Cells significantly slower by more than the fraction above, each
    tested against that threshold (Holm-adjusted over those cells)."""
    tested = [r for r in results if "logs" in r]
    p = holm([beyond(r["logs"], 1 + above) for r in tested])
    return [r for r, q in zip(tested, p) if q < ALPHA]


def ms(x):
    return "%.4f" % (x * 1e3)


def markdown(a, b, a_cells, b_cells, results, only, margin):
    lines = ["# %s (B) against %s (A)" % (b, a), "",
             "- A: %s" % builds(a_cells), "- B: %s" % builds(b_cells)]
    verdicts = [r.get("verdict") for r in results]
    lines.append("- %d cells compared: %d slower, %d faster, %d without "
                 "significant difference of more than %g %% (Holm-adjusted "
                 "p < %g), %d not tested" % (
                     len(results), verdicts.count("slower"),
                     verdicts.count("faster"), verdicts.count("same"),
                     100 * margin, ALPHA, verdicts.count(None)))
    if only:
        lines.append("- %d cells in one sweep only: %s" % (
            len(only), " ".join(only)))
    lines += ["", "| cell | queries | A median ms | B median ms | B/A | "
              "95 % interval | p slower | p faster | verdict | note |",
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
                        "%.3f-%.3f" % iv if iv else "", r["p_slower"],
                        r["p_faster"], r["verdict"], r["note"]))
    return "\n".join(lines) + "\n"


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("a", help="the sweep folder to compare against")
    ap.add_argument("b", help="the sweep folder compared")
    ap.add_argument("--fail-above", type=float, metavar="X",
                    help="exit 1 when a cell of B is significantly slower "
                         "by more than the fraction X")
    ap.add_argument("--margin", type=float, default=MARGIN, metavar="F",
                    help="differences within this fraction are no change "
                         "(default %g)" % MARGIN)
    ap.add_argument("--out", metavar="FILE", help="also write the Markdown "
                    "report to FILE")
    args = ap.parse_args(argv)
    if (args.fail_above is not None and args.fail_above < 0) or \
            args.margin < 0:
        ap.error("--fail-above and --margin must be at least 0")
    try:
        a_cells, b_cells = load(args.a), load(args.b)
    except Unreadable as e:
        print("compare: %s" % e, file=sys.stderr)
        return 2
    results, only = compare(a_cells, b_cells, args.margin)
    report = markdown(args.a, args.b, a_cells, b_cells, results, only,
                      args.margin)
    sys.stdout.write(report)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(report)
    if args.fail_above is not None:
        bad = regressions(results, args.fail_above)
        if bad:
            print("compare: %d cells slower by more than %g %%: %s" % (
                len(bad), 100 * args.fail_above,
                ", ".join("%s (%s)" % (r["cell"], "%.3f" % r["ratio"] if
                                       "ratio" in r else "-")
                          for r in bad)), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
