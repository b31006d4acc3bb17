#!/usr/bin/env python3
"""Print a sweep's figures as tables: Markdown, LaTeX (booktabs) or JSON.

One table per dataset and keyword window, a row per cost measure and
algorithm, a column per q_key_n; each entry the figure with its interval
(the median CPU time with its 95 % bootstrap interval, the mean cost ratio
with its range over the seeds).  The sweep writes every figure in every
format into its tables/ folder; this prints one.
"""

import argparse
import csv
import os
import sys

from sweep_tables import FIGURES, FORMATS, render


def summary_path(path):
    """A sweep folder or its results.csv stands for the summary.csv in it."""
    if os.path.isdir(path):
        return os.path.join(path, "summary.csv")
    if os.path.basename(path) == "results.csv":
        return os.path.join(os.path.dirname(path), "summary.csv")
    return path


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("sweep", help="a sweep's folder or its summary.csv")
    ap.add_argument("--figure", choices=sorted(FIGURES),
                    default="cpu_median", help="what the table shows "
                    "(default cpu_median)")
    ap.add_argument("--format", choices=FORMATS, default="md",
                    help="md (default), latex or json")
    ap.add_argument("--measure", type=int, action="append", metavar="M",
                    help="only cost measure M (repeatable)")
    args = ap.parse_args(argv)
    path = summary_path(args.sweep)
    try:
        with open(path, newline="") as f:
            rows = list(csv.DictReader(f))
    except OSError as e:
        print("table: cannot read %s: %s" % (path, e.strerror),
              file=sys.stderr)
        return 2
    if args.measure:
        rows = [r for r in rows if int(r["cost_measure"]) in args.measure]
    sys.stdout.write(render(rows, args.figure, args.format))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
