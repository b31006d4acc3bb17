#!/usr/bin/env python3
"""Draw the plots of a sweep from its summary.csv with matplotlib.

One figure per dataset, cost measure and keyword window, in PNG and PDF,
with three panels against q_key_n and one line per algorithm: the CPU time
per query on a log scale (the median, with the band between the quartiles),
the mean cost ratio to the exact answer (with the range over the seeds) and
the mean answer size.  A configuration whose cells did not all finish is
drawn with a cross at its figures, or at the top of the panel when it has
none, so that it is never silently missing.  Times of 0 cannot be shown on
the log scale and are left out of the time panel.
"""

import argparse
import csv
import os
import signal
import sys

try:
    import matplotlib
except ImportError:
    sys.exit("plot: matplotlib is missing (tools/setup.sh installs Debian's "
             "python3-matplotlib for /usr/bin/python3)")

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402 (the backend comes first)
from matplotlib.lines import Line2D  # noqa: E402

# Twelve colours and markers, so that every algorithm of one figure has its
# own pair even where lines overlap.
COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
           "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#000000", "#8c6d31"]
MARKERS = "osv^DP*h<>pd"

# Panels: (column, its spread columns or None, axis label, log scale).
PANELS = [
    ("cpu_median", ("cpu_q1", "cpu_q3"),
     "CPU time per query (s): median, quartiles", True),
    ("ratio_mean", ("ratio_mean_min", "ratio_mean_max"),
     "cost / exact cost: mean, seed range", False),
    ("size_mean", None, "answer size (objects)", False),
]


def read_summary(path):
    """summary.csv rows; a results.csv path stands for the summary beside it."""
    if os.path.basename(path) == "results.csv":
        path = os.path.join(os.path.dirname(path), "summary.csv")
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def value(row, key, positive=False):
    """The figure as a float, or None when absent (or not positive when a
    log scale needs it)."""
    text = row.get(key) or ""
    if text == "":
        return None
    v = float(text)
    return None if positive and v <= 0 else v


def group_rows(rows):
    """(dataset, measure, measure name, low, high) -> alg -> rows sorted by
    q_key_n."""
    groups = {}
    for r in rows:
        key = (r["dataset"], int(r["cost_measure"]), r["measure_name"],
               int(r["low"]), int(r["high"]))
        alg = (int(r["alg"]), r["alg_label"])
        groups.setdefault(key, {}).setdefault(alg, []).append(r)
    for algs in groups.values():
        for series in algs.values():
            series.sort(key=lambda r: int(r["q_key_n"]))
    return groups


def series_points(series, column, band, log):
    """Lists of (q_key_n, value, low, high) drawn as the line, and of
    (q_key_n, value or None) marked as unfinished."""
    line, marks = [], []
    for r in series:
        k = int(r["q_key_n"])
        v = value(r, column, log)
        if v is not None:
            lo = value(r, band[0], log) if band else None
            hi = value(r, band[1], log) if band else None
            line.append((k, v, v if lo is None else lo, v if hi is None else hi))
        if r["status"] != "ok":
            marks.append((k, v))
    return line, marks


def draw_panel(ax, algs, panel):
    column, band, label, log = panel
    for i, (alg, series) in enumerate(sorted(algs.items())):
        line, marks = series_points(series, column, band, log)
        colour = COLOURS[i % len(COLOURS)]
        if line:
            ks, vs, los, his = zip(*line)
            ax.plot(ks, vs, marker=MARKERS[i % len(MARKERS)], ms=5, lw=1.4,
                    color=colour, label="%d %s" % alg)
            if band:
                ax.fill_between(ks, los, his, color=colour, alpha=0.15, lw=0)
        for k, v in marks:
            if v is None:
                ax.plot([k], [0.97], marker="X", ms=10, color=colour,
                        mec="black", transform=ax.get_xaxis_transform(),
                        clip_on=False)
            else:
                ax.plot([k], [v], marker="X", ms=10, color=colour,
                        mec="black")
    if log:
        ax.set_yscale("log")
    if column == "ratio_mean":
        ax.axhline(1.0, color="grey", lw=0.8, ls="--")
    ax.set_ylabel(label)
    ax.set_xlabel("q_key_n")
    ax.grid(True, which="major", alpha=0.3)


def draw(key, algs, out):
    dataset, measure, name, low, high = key
    fig, axes = plt.subplots(1, len(PANELS), figsize=(16, 5))
    for ax, panel in zip(axes, PANELS):
        draw_panel(ax, algs, panel)
        ks = sorted({int(r["q_key_n"]) for s in algs.values() for r in s})
        ax.set_xticks(ks)
        ax.set_xticklabels([str(k) for k in ks])
    handles, labels = axes[0].get_legend_handles_labels()
    for ax in axes[1:]:
        for h, l in zip(*ax.get_legend_handles_labels()):
            if l not in labels:
                handles.append(h)
                labels.append(l)
    handles.append(Line2D([], [], ls="", marker="X", ms=10, color="white",
                          mec="black"))
    labels.append("not all cells finished (killed, failed, time-out)")
    fig.legend(handles, labels, loc="center right", fontsize=8)
    fig.suptitle("%s: cost measure %d (%s), keyword window %d-%d" %
                 (dataset, measure, name, low, high))
    fig.tight_layout(rect=(0, 0, 0.82, 0.95))
    stem = os.path.join(out, "%s_measure%d_w%d-%d" % (dataset, measure, low,
                                                      high))
    for ext in ("png", "pdf"):
        fig.savefig("%s.%s" % (stem, ext), dpi=110)
    plt.close(fig)
    return stem


def main():
    signal.signal(signal.SIGINT, signal.SIG_DFL)  # Ctrl-C ends it quietly
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("summary", help="summary.csv (or results.csv) of a sweep")
    ap.add_argument("--out", default="plots", help="folder for the figures")
    args = ap.parse_args()
    try:
        rows = read_summary(args.summary)
    except OSError as e:
        sys.exit("plot: cannot read %s: %s" % (e.filename, e.strerror))
    os.makedirs(args.out, exist_ok=True)
    groups = group_rows(rows)
    if not groups:
        print("plot: no configuration to draw")
    for key, algs in sorted(groups.items()):
        print("plot: %s.png, .pdf" % draw(key, algs, args.out))


if __name__ == "__main__":
    main()
