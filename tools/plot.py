#!/usr/bin/env python3
"""Draw the plots of a sweep from its summary.csv with matplotlib.

One figure per combination of the settings that are not on the x axis
(--x: q_key_n, window, dataset or obj_n, the dataset size), in PNG and PDF,
with a panel per figure (--panels) and one line per algorithm, each with
its own colour, marker and line style, lines that would lie on each other
set slightly apart: the median CPU time per query on a log scale (with its
95 % bootstrap interval as a band), the mean cost ratio to the exact answer
(with the range over the seeds), the worst ratio, the mean answer size.
A median resting on queries stopped at their time limit is a lower bound and
drawn hollow; a configuration whose cells did not all finish gets a cross
at its figures, or at the top of the panel when it has none.  The legend
shows only what is drawn.  Times of 0 cannot be shown on the log scale and
are left out of the time panel.  --size picks a figure width for one or two
columns of a paper, --font-size the text size.
"""

import argparse
import csv
import math
import os
import signal
import sys

# The distribution's interpreter, which tools/setup.sh gives matplotlib.
SYSTEM_PYTHON = "/usr/bin/python3"

try:
    import matplotlib
except ImportError:
    # Imported as a module, the caller's interpreter and arguments are not
    # this script's to replace.
    if __name__ != "__main__":
        raise
    # Compared as paths, not files: a virtual environment's interpreter is
    # a link to the distribution's without its packages.
    if os.access(SYSTEM_PYTHON, os.X_OK) and sys.executable != SYSTEM_PYTHON:
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] +
                 sys.argv[1:])
    sys.exit("plot: matplotlib is missing (tools/setup.sh installs Debian's "
             "python3-matplotlib for /usr/bin/python3)")

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402 (the backend comes first)
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.ticker import FuncFormatter, LogLocator  # noqa: E402

# Twelve colours, markers and four line styles, so that every algorithm of
# one figure has its own look even where lines overlap.
COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
           "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#000000", "#8c6d31"]
MARKERS = "osv^DP*h<>pd"
STYLES = ["-", "--", "-.", ":"]

# name -> (column, its band columns or None, axis label, log scale).
PANELS = {
    "cpu": ("cpu_median", ("cpu_median_lo", "cpu_median_hi"),
            "CPU s per query", True),
    "ratio": ("ratio_mean", ("ratio_mean_min", "ratio_mean_max"),
              "mean cost ratio", False),
    "ratio_max": ("ratio_max", None, "worst cost ratio", False),
    "size": ("size_mean", None, "answer size", False),
}
DEFAULT_PANELS = "cpu,ratio,size"
# name -> (figure width in inches, panels side by side); one column stacks
# its panels.
SIZES = {"one-column": (3.5, False), "two-column": (7.16, True),
         "wide": (15.0, True)}

# x axis -> (how to read a row's x, the settings a figure holds fixed).
AXES = {
    "q_key_n": ("q_key_n", ("dataset", "measure", "window")),
    "window": ("window", ("dataset", "measure", "q_key_n")),
    "dataset": ("dataset", ("measure", "q_key_n", "window")),
    "obj_n": ("obj_n", ("measure", "q_key_n", "window")),
}


def read_summary(path):
    """summary.csv rows; a results.csv path or a sweep folder stands for the
    summary in it."""
    if os.path.isdir(path):
        path = os.path.join(path, "summary.csv")
    elif os.path.basename(path) == "results.csv":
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


def setting(row, name):
    """A row's setting: its x value or a part of its figure's key."""
    if name == "window":
        return (int(row["low"]), int(row["high"]))
    if name == "measure":
        return (int(row["cost_measure"]), row["measure_name"])
    if name in ("q_key_n", "obj_n"):
        return int(row[name]) if row.get(name) else 0
    return row[name]


def group_rows(rows, x="q_key_n"):
    """figure key (the fixed settings of AXES[x]) -> (alg, label) -> rows
    sorted by x."""
    xname, fixed = AXES[x]
    groups = {}
    for r in rows:
        key = tuple(setting(r, f) for f in fixed)
        alg = (int(r["alg"]), r["alg_label"])
        groups.setdefault(key, {}).setdefault(alg, []).append(r)
    for algs in groups.values():
        for series in algs.values():
            series.sort(key=lambda r: setting(r, xname))
    return groups


def series_points(series, panel, xs, x="q_key_n"):
    """Points of one algorithm in one panel: the drawn line as (x position,
    value, low, high, at_least) and the unfinished marks as (x position,
    value or None); xs maps an x setting to its position."""
    column, band, _, log = PANELS[panel]
    line, marks = [], []
    for r in series:
        pos = xs[setting(r, AXES[x][0])]
        v = value(r, column, log)
        if v is not None:
            lo = value(r, band[0], log) if band else None
            hi = value(r, band[1], log) if band else None
            at_least = column == "cpu_median" and r.get(
                "cpu_median_bound") == "at least"
            line.append((pos, v, v if lo is None else lo,
                         v if hi is None else hi, at_least))
        if r["status"] != "ok":
            marks.append((pos, v))
    return line, marks


def positions(algs, x):
    """x setting -> position on the axis, and the tick labels; numbers are
    their own positions, windows and datasets are placed 0, 1, 2, ..."""
    seen = []
    for series in algs.values():
        for r in series:
            v = setting(r, AXES[x][0])
            if v not in seen:
                seen.append(v)
    if x in ("q_key_n", "obj_n"):
        seen.sort()
        return {v: v for v in seen}, [(v, "%d" % v) for v in seen]
    if x == "window":
        seen.sort()
        return ({v: i for i, v in enumerate(seen)},
                [(i, "%d-%d" % v) for i, v in enumerate(seen)])
    return ({v: i for i, v in enumerate(seen)},
            [(i, v) for i, v in enumerate(seen)])


def dodge(pos, i, n, x, step):
    """Sets series i of n slightly apart so that equal lines stay visible."""
    offset = (i - (n - 1) / 2.0) * min(0.3 / max(n, 1), 0.06)
    if x == "obj_n":
        return pos * 10 ** (offset * 0.5)
    return pos + offset * step


def log_ticks(ax):
    """Labelled ticks at 1, 2 and 5 times the powers of ten when the data
    span few decades, at the powers alone when they span many."""
    lo, hi = ax.get_ylim()
    if lo <= 0 or hi <= lo:
        return
    decades = math.log10(hi / lo)
    subs = (1.0, 2.0, 5.0) if decades <= 3 else (1.0,)
    ax.yaxis.set_major_locator(LogLocator(base=10, subs=subs))
    ax.yaxis.set_major_formatter(FuncFormatter(lambda v, _: "%g" % v))
    if decades < 0.5:
        ax.yaxis.set_minor_locator(LogLocator(base=10, subs=range(1, 10)))
        ax.yaxis.set_minor_formatter(FuncFormatter(lambda v, _: "%g" % v))


def draw_panel(ax, algs, panel, xs, x, legend):
    """Draws one panel; legend collects (label, handle) of what is drawn."""
    column, band, label, log = PANELS[panel]
    step = min((b - a for a, b in zip(sorted(xs.values()),
                                      sorted(xs.values())[1:])), default=1)
    n = len(algs)
    for i, (alg, series) in enumerate(sorted(algs.items())):
        line, marks = series_points(series, panel, xs, x)
        colour, marker = COLOURS[i % len(COLOURS)], MARKERS[i % len(MARKERS)]
        style = STYLES[i % len(STYLES)]
        if line:
            ps = [dodge(p[0], i, n, x, step) for p in line]
            vs = [p[1] for p in line]
            h, = ax.plot(ps, vs, ls=style, lw=1.2, color=colour)
            for p, (_, v, _, _, at_least) in zip(ps, line):
                ax.plot([p], [v], marker=marker, ms=4.5, color=colour,
                        mfc="white" if at_least else colour, ls="")
                if at_least:
                    legend.setdefault("at least", Line2D(
                        [], [], ls="", marker="o", ms=4.5, color="black",
                        mfc="white"))
            legend.setdefault("%d %s" % alg, Line2D(
                [], [], ls=style, lw=1.2, marker=marker, ms=4.5,
                color=colour))
            if band:
                ax.fill_between(ps, [p[2] for p in line],
                                [p[3] for p in line], color=colour,
                                alpha=0.15, lw=0)
        for p, v in marks:
            p = dodge(p, i, n, x, step)
            if v is None:
                ax.plot([p], [0.97], marker="X", ms=7, color=colour,
                        mec="black", transform=ax.get_xaxis_transform(),
                        clip_on=False)
            else:
                ax.plot([p], [v], marker="X", ms=7, color=colour, mec="black")
            legend.setdefault("not finished", Line2D(
                [], [], ls="", marker="X", ms=7, color="white", mec="black"))
    if log:
        ax.set_yscale("log")
        log_ticks(ax)
    if column.startswith("ratio"):
        ax.axhline(1.0, color="grey", lw=0.8, ls="--")
    if x == "obj_n":
        ax.set_xscale("log")
    ax.set_ylabel(label)
    ax.grid(True, which="major", alpha=0.3)


LEGEND_TEXT = {
    "at least": "hollow: at least (queries stopped at their time limit)",
    "not finished": "not all cells finished",
}


def title(key, x):
    parts = []
    for name, v in zip(AXES[x][1], key):
        if name == "measure":
            parts.append("cost measure %d (%s)" % v)
        elif name == "window":
            parts.append("keyword window %d-%d" % v)
        elif name == "q_key_n":
            parts.append("%d keywords" % v)
        else:
            parts.append(str(v))
    return ", ".join(parts)


def stem_of(key, x):
    parts = []
    for name, v in zip(AXES[x][1], key):
        parts.append("measure%d" % v[0] if name == "measure" else
                     "w%d-%d" % v if name == "window" else
                     "k%d" % v if name == "q_key_n" else str(v))
    if x != "q_key_n":
        parts.append("by_" + x)
    return "_".join(parts)


def draw(key, algs, out, opts):
    panels = opts.panels
    width, across = SIZES[opts.size]
    n = len(panels)
    shape = (1, n) if across else (n, 1)
    height = (min(width / n * 0.85, 2.6) if across else width * 0.62 * n) \
        + 0.9
    plt.rcParams.update({"font.size": opts.font_size})
    fig, axes = plt.subplots(*shape, figsize=(width, height), squeeze=False)
    axes = list(axes.flat)
    xs, ticks = positions(algs, opts.x)
    legend = {}
    for ax, panel in zip(axes, panels):
        draw_panel(ax, algs, panel, xs, opts.x, legend)
        if opts.x != "obj_n":
            ax.set_xticks([t[0] for t in ticks])
            ax.set_xticklabels([t[1] for t in ticks])
        ax.set_xlabel({"obj_n": "objects"}.get(opts.x, opts.x))
    order = sorted(legend, key=lambda l: (l in LEGEND_TEXT, int(
        l.split()[0]) if l not in LEGEND_TEXT else 0, l))
    fig.legend([legend[l] for l in order],
               [LEGEND_TEXT.get(l, l) for l in order], loc="lower center",
               ncol=max(1, min(len(order), 4 if width < 8 else 6)),
               fontsize=opts.font_size * 0.9, frameon=False)
    fig.suptitle(title(key, opts.x), fontsize=opts.font_size)
    rows_of_legend = math.ceil(len(order) / (4 if width < 8 else 6))
    bottom = min(0.45, (0.25 + 0.18 * rows_of_legend) * opts.font_size / 8
                 / height)
    fig.tight_layout(rect=(0, bottom, 1, 0.95))
    stem = os.path.join(out, stem_of(key, opts.x))
    for ext in ("png", "pdf"):
        fig.savefig("%s.%s" % (stem, ext), dpi=150)
    plt.close(fig)
    return stem


def parse_args(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("summary", help="summary.csv (or results.csv, or the "
                    "folder) of a sweep")
    ap.add_argument("--out", default="plots", help="folder for the figures")
    ap.add_argument("--x", choices=sorted(AXES), default="q_key_n",
                    help="the x axis (default q_key_n; obj_n: dataset size)")
    ap.add_argument("--panels", default=DEFAULT_PANELS,
                    help="comma-separated, of %s (default %s)" % (
                        ", ".join(PANELS), DEFAULT_PANELS))
    ap.add_argument("--size", choices=sorted(SIZES), default="two-column",
                    help="figure width: one-column (3.5 in, panels stacked), "
                         "two-column (7.16 in, default) or wide (15 in)")
    ap.add_argument("--font-size", type=float, default=8,
                    help="points (default 8)")
    args = ap.parse_args(argv)
    args.panels = [p.strip() for p in args.panels.split(",") if p.strip()]
    unknown = [p for p in args.panels if p not in PANELS]
    if unknown or not args.panels:
        ap.error("--panels: unknown %s (known: %s)" % (
            ", ".join(unknown) or "(none given)", ", ".join(PANELS)))
    if args.font_size <= 0:
        ap.error("--font-size must be positive")
    return args


def main(argv):
    signal.signal(signal.SIGINT, signal.SIG_DFL)  # Ctrl-C ends it quietly
    args = parse_args(argv)
    try:
        rows = read_summary(args.summary)
    except OSError as e:
        sys.exit("plot: cannot read %s: %s" % (e.filename, e.strerror))
    os.makedirs(args.out, exist_ok=True)
    groups = group_rows(rows, args.x)
    if not groups:
        print("plot: no configuration to draw")
    for key, algs in sorted(groups.items()):
        print("plot: %s.png, .pdf" % draw(key, algs, args.out, args))


if __name__ == "__main__":
    main(sys.argv[1:])
