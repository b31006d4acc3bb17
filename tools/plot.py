#!/usr/bin/env python3
"""Draw the plots of a sweep's results.csv with gnuplot.

One PNG per dataset, cost measure and keyword window, with two panels
against q_key_n, one line per algorithm: the average query time (log scale)
and the average cost.  Only cells whose status is "ok" are drawn.  Query
times below 1 microsecond (printed as 0 by mexo) are drawn at 1e-6 s so that
the log scale can show them.
"""

import argparse
import csv
import os
import shutil
import subprocess
import sys

TIME_FLOOR = 1e-6


def read_rows(path):
    with open(path, newline="") as f:
        return [r for r in csv.DictReader(f) if r["status"] == "ok"]


def group_rows(rows):
    """(dataset, measure, low, high) -> alg -> sorted [(q_key_n, time, cost)]."""
    groups = {}
    for r in rows:
        key = (r["dataset"], int(r["cost_measure"]), int(r["low"]),
               int(r["high"]))
        alg = (int(r["alg"]), r["alg_label"])
        point = (int(r["q_key_n"]), max(float(r["q_time"]), TIME_FLOOR),
                 float(r["aver_cost"]))
        groups.setdefault(key, {}).setdefault(alg, []).append(point)
    for algs in groups.values():
        for points in algs.values():
            points.sort()
    return groups


# Twelve distinguishable colours, one per algorithm of a picture.
COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
           "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#000000", "#aec7e8"]


def plot_command(column, data_files, with_titles):
    parts = []
    for i, ((alg, label), path) in enumerate(data_files):
        title = "title '%d %s'" % (alg, label) if with_titles else "notitle"
        parts.append("'%s' using 1:%d with linespoints lw 2 pt %d lc rgb '%s' %s"
                     % (path, column, i + 1, COLOURS[i % len(COLOURS)], title))
    return "plot " + ", ".join(parts)


def gnuplot_script(terminal, png, title, data_files):
    """Time panel on the left, cost panel with the legend on the right."""
    return "\n".join([
        "set terminal %s size 1400,520 noenhanced" % terminal,
        "set output '%s'" % png,
        "set multiplot layout 1,2 title '%s'" % title,
        "set xlabel 'q_key_n'",
        "set xtics 1",
        "set grid",
        "set logscale y",
        "set format y '%g'",
        "set ylabel 'average query time (s, log scale)'",
        plot_command(2, data_files, False),
        "unset logscale y",
        "set format y '%.0f'",
        "set ylabel 'average cost'",
        "set key outside right top",
        plot_command(3, data_files, True),
        "unset multiplot",
        "",
    ])


def png_terminal():
    """pngcairo draws smoother lines; plain png is the fallback."""
    out = subprocess.run(["gnuplot", "-e", "set terminal"],
                         capture_output=True, text=True)
    return "pngcairo" if "pngcairo" in out.stdout + out.stderr else "png"


def draw(terminal, group_key, algs, out):
    dataset, measure, low, high = group_key
    stem = "%s_measure%d_w%d-%d" % (dataset, measure, low, high)
    data_files = []
    for alg, points in sorted(algs.items()):
        path = os.path.join(out, "%s_a%d.dat" % (stem, alg[0]))
        with open(path, "w") as f:
            for q_key_n, t, cost in points:
                f.write("%d %.9g %.9g\n" % (q_key_n, t, cost))
        data_files.append((alg, path))
    png = os.path.join(out, stem + ".png")
    title = "%s, cost measure %d, keyword window %d-%d" % (dataset, measure,
                                                          low, high)
    script = os.path.join(out, stem + ".gp")
    with open(script, "w") as f:
        f.write(gnuplot_script(terminal, png, title, data_files))
    subprocess.run(["gnuplot", script], check=True)
    return png


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("csv", help="results.csv of a sweep")
    ap.add_argument("--out", default="plots", help="folder for the PNG files")
    args = ap.parse_args()
    if shutil.which("gnuplot") is None:
        sys.exit("plot: gnuplot is not installed (tools/setup.sh installs it)")
    os.makedirs(args.out, exist_ok=True)
    terminal = png_terminal()
    groups = group_rows(read_rows(args.csv))
    if not groups:
        print("plot: no successful cell to draw")
    for key, algs in sorted(groups.items()):
        print("plot: %s" % draw(terminal, key, algs, args.out))


if __name__ == "__main__":
    main()
