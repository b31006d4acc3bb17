"""The tables of a sweep: results.csv, a row per cell appended as it
finishes and rewritten in grid order at the end with the cross-check's
ratios and findings, and summary.csv, a row per configuration over its
seeds.
"""

import csv
import os

from sweep_stats import median_interval, spread
from sweep_tasks import read_query_rows

# Costs are compared to a relative 1e-9: queries.csv prints twelve digits.
COST_TOLERANCE = 1e-9
# Cover-Exact is exact under every measure: where it answered a query, the
# ratios of that query are taken against its cost.
REFERENCE_ALG = 10

FINISHED = ("ok", "failed", "time-out", "cpu-limit", "wall-limit")

BUILD_FIELDS = ["mexo_version", "mexo_commit", "build_type", "mexo_hash"]
CSV_FIELDS = [
    "cell", "dataset", "obj_n", "alg", "alg_label", "cost_measure",
    "measure_name", "q_key_n", "low", "high", "q_set_size", "seed",
    "timeout", "wall_guard", "time_limit", "repeat", "status", "message",
    "queries_answered", "queries_stopped",
    "cpu_mean", "cpu_median", "cpu_median_bound", "cpu_median_lo",
    "cpu_median_hi", "cpu_q1", "cpu_q3", "cpu_max", "rep_spread", "noisy",
    "cost_mean", "size_mean", "ratio_mean", "ratio_min", "ratio_max",
    "ratio_against", "check", "load_time", "q_time", "memory_mb",
    "tree_memory_mb", "max_rss_mb", "run_cpu_s", "wall_s", "config_hash",
] + BUILD_FIELDS
SUMMARY_FIELDS = [
    "dataset", "obj_n", "alg", "alg_label", "cost_measure", "measure_name",
    "q_key_n", "low", "high", "seeds", "cells_ok", "status", "queries",
    "queries_stopped", "cpu_q1", "cpu_median", "cpu_median_bound",
    "cpu_median_lo", "cpu_median_hi", "cpu_q3", "cpu_max", "cpu_mean",
    "cpu_mean_min", "cpu_mean_max", "noisy", "cost_mean", "cost_mean_min",
    "cost_mean_max", "ratio_mean", "ratio_mean_min", "ratio_mean_max",
    "ratio_max", "size_mean", "max_rss_mb",
]


# ------------------------------------------------------------- results ----

def format_value(v):
    """Every number in plain decimal notation, twelve decimals at most."""
    if isinstance(v, float):
        text = ("%.12f" % v).rstrip("0").rstrip(".")
        return "0" if text in ("", "-0") else text
    return "" if v is None else str(v)


class ResultsFile:
    """results.csv, a row appended and flushed as each cell finishes."""

    def __init__(self, path, rows):
        self.path = path
        self.f = open(path, "w", newline="")
        self.writer = csv.DictWriter(self.f, fieldnames=CSV_FIELDS,
                                     restval="", extrasaction="ignore")
        self.writer.writeheader()
        for row in rows:
            self.add(row)

    def add(self, row):
        self.writer.writerow({k: format_value(v) for k, v in row.items()})
        self.f.flush()

    def close(self):
        self.f.close()


def read_results(path):
    """Complete rows of a results.csv (a row cut short is left out)."""
    try:
        with open(path, newline="") as f:
            return [r for r in csv.DictReader(f)
                    if r.get("config_hash") and None not in r.values()]
    except OSError:
        return []


def write_csv(path, fields, rows):
    tmp = path + ".tmp"
    with open(tmp, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=fields, restval="",
                                extrasaction="ignore")
        writer.writeheader()
        for row in rows:
            writer.writerow({k: format_value(v) for k, v in row.items()})
    os.replace(tmp, path)


def build_items(info):
    """The provenance columns of a row from describe_mexo's record."""
    return {"mexo_version": info["version"], "mexo_commit": info["commit"],
            "build_type": info["build_type"], "mexo_hash": info["hash"]}


def cell_row(cell, table, measures, chash, outcome, build):
    row = {k: cell[k] for k in ("cell", "dataset", "obj_n", "alg",
                                "cost_measure",
                                "q_key_n", "low", "high", "q_set_size",
                                "seed", "timeout", "wall_guard", "time_limit",
                                "repeat")}
    row.update(alg_label=table[cell["alg"]]["label"],
               measure_name=measures[cell["cost_measure"]]["name"],
               config_hash=chash)
    row.update(outcome)
    row.update(build)
    return row


def duration(seconds):
    seconds = int(round(seconds))
    if seconds < 60:
        return "%ds" % seconds
    if seconds < 3600:
        return "%dm%02ds" % divmod(seconds, 60)
    return "%dh%02dm" % (seconds // 3600, seconds % 3600 // 60)


def progress_line(done, total, row, elapsed, eta):
    """[done/total] cell: status and figures, elapsed time and ETA (None
    while nothing has run yet to estimate from)."""
    line = "[%d/%d] %s: %s" % (done, total, row["cell"], row["status"])
    if row.get("queries_answered"):
        line += ", %s queries" % row["queries_answered"]
        if row.get("queries_stopped"):
            line += " (%s stopped)" % row["queries_stopped"]
        line += ", cost %.4f, median %s%.6f s/query" % (
            float(row["cost_mean"]), "at least " if row.get(
                "cpu_median_bound") == "at least" else "",
            float(row["cpu_median"]))
    if row.get("max_rss_mb"):
        line += ", peak RSS %.1f MB" % float(row["max_rss_mb"])
    if row.get("message"):
        line += " (%s)" % row["message"]
    line += "; elapsed %s" % duration(elapsed)
    if eta is not None:
        line += ", ETA %s" % duration(eta)
    return line


def heartbeat_line(done, total, elapsed, running, what=""):
    """While no cell (or tree step: what says which) finishes: what runs
    and for how long."""
    shown = ", ".join("%s (%s)" % (n, duration(s)) for n, s in running[:4])
    more = len(running) - 4
    return "... %s%d/%d done, elapsed %s; running: %s%s" % (
        what + " " if what else "", done, total, duration(elapsed),
        shown or "nothing",
        " and %d more" % more if more > 0 else "")


# ------------------------------------------------------- cross-checks ----

def same_queries_key(row):
    return (row["dataset"], int(row["cost_measure"]), int(row["q_key_n"]),
            int(row["low"]), int(row["high"]), int(row["seed"]))


def exact_costs(rows, answers, table):
    """The reference of the cross-check: query number -> {alg: cost} over
    the exact algorithms of one group (those whose exact measures include
    the group's).  A query stopped at a limit ended with its best set so
    far, which is no exact answer."""
    costs = {}
    for row in rows:
        alg = int(row["alg"])
        if int(row["cost_measure"]) not in table[alg]["exact"]:
            continue
        for q in answers[row["cell"]]:
            if q["status"] != "ok":
                continue
            costs.setdefault(q["query"], {})[alg] = q["cost"]
    return costs


def close(a, b):
    return abs(a - b) <= COST_TOLERANCE * max(abs(a), abs(b), 1e-300)


def differing_queries(rows, answers):
    """Cells of one batch must have been asked the same queries."""
    flags, first = [], {}
    for row in rows:
        for q in answers[row["cell"]]:
            seen_row, seen = first.setdefault(q["query"], (row, q))
            if (seen["keywords"], seen["location"]) != (q["keywords"],
                                                        q["location"]):
                flags.append((row, "query %d differs from that of %s" %
                              (q["query"], seen_row["cell"])))
    return flags


def disagreements(rows, costs):
    """Every exact cell of a query whose exact costs differ is flagged."""
    flags = []
    for n, by_alg in sorted(costs.items()):
        if not close(min(by_alg.values()), max(by_alg.values())):
            text = "exact costs disagree on query %d: %s" % (n, ", ".join(
                "alg %d %.10g" % kv for kv in sorted(by_alg.items())))
            flags += [(row, text) for row in rows
                      if int(row["alg"]) in by_alg]
    return flags


def reference_cost(by_alg):
    """The exact cost of a query: Cover-Exact's where it answered the query,
    else the least cost of the exact algorithms; None without either."""
    if REFERENCE_ALG in by_alg:
        return by_alg[REFERENCE_ALG]
    return min(by_alg.values(), default=None)


def fill_ratios(rows, answers, costs):
    """Each cell's ratios to the exact cost of each query (reference_cost);
    a cost below it is flagged."""
    flags = []
    used = set()
    for by_alg in costs.values():
        used |= {REFERENCE_ALG} if REFERENCE_ALG in by_alg else set(by_alg)
    against = " ".join(str(a) for a in sorted(used))
    for row in rows:
        ratios = []
        for q in answers[row["cell"]]:
            ref = reference_cost(costs.get(q["query"], {}))
            if ref is None or (ref == 0 and q["cost"] != 0):
                continue
            ratios.append(1.0 if ref == 0 else q["cost"] / ref)
            if ratios[-1] < 1 and not close(q["cost"], ref):
                flags.append((row, "query %d costs %.10g, below the exact "
                              "%.10g (ratio %.6f)" % (q["query"], q["cost"],
                                                      ref, ratios[-1])))
        if ratios:
            row.update(ratio_mean=sum(ratios) / len(ratios),
                       ratio_min=min(ratios), ratio_max=max(ratios),
                       ratio_against=against)
    return flags


def check_group(rows, answers, table):
    """Fills ratio_mean, ratio_min, ratio_max, ratio_against and check of
    the rows of one query batch; returns the flags raised."""
    costs = exact_costs(rows, answers, table)
    flags = (differing_queries(rows, answers) + disagreements(rows, costs) +
             fill_ratios(rows, answers, costs))
    for row, text in flags:
        row["check"] = "; ".join(filter(None, [row.get("check"), text]))
    return flags


def cross_check(rows, out, table):
    """Cross-checks every query batch; returns the flags as text lines."""
    answers = {r["cell"]: read_query_rows(os.path.join(out, "cells",
                                                       r["cell"]))
               if r["status"] in FINISHED else [] for r in rows}
    groups = {}
    for row in rows:
        row["check"] = ""
        for key in ("ratio_mean", "ratio_min", "ratio_max", "ratio_against"):
            row[key] = ""
        groups.setdefault(same_queries_key(row), []).append(row)
    flags = []
    for key in sorted(groups):
        flags += ["%s: %s" % (r["cell"], t)
                  for r, t in check_group(groups[key], answers, table)]
    return flags, answers


# --------------------------------------------------------- summary.csv ----

def floats(rows, key):
    return [float(r[key]) for r in rows if r.get(key) not in ("", None)]


def summary_row(rows, answers):
    """The cells of one configuration, one per seed."""
    s = {k: rows[0].get(k, "") for k in (
        "dataset", "obj_n", "alg", "alg_label", "cost_measure",
        "measure_name", "q_key_n", "low", "high")}
    ok = sum(1 for r in rows if r["status"] == "ok")
    pooled = [q for r in rows for q in answers[r["cell"]]]
    s.update(seeds=len(rows), cells_ok=ok, queries=len(pooled),
             queries_stopped=sum(1 for q in pooled if q["status"] != "ok"))
    s["status"] = ("ok" if ok == len(rows) else "partial" if pooled else
                   next(r["status"] for r in rows if r["status"] != "ok"))
    for name in ("cpu_mean", "cost_mean", "ratio_mean"):
        v = floats(rows, name)
        if v:
            s[name] = sum(v) / len(v)
            s[name + "_min"], s[name + "_max"] = min(v), max(v)
    if pooled:
        times = [q["cpu"] for q in pooled]
        cpu = spread(times, [q["status"] != "ok" for q in pooled])
        lo, hi = median_interval(times)
        s.update(cpu_q1=cpu["q1"], cpu_median=cpu["median"],
                 cpu_median_bound="at least" if cpu["median_at_least"]
                 else "exact", cpu_median_lo=lo, cpu_median_hi=hi,
                 cpu_q3=cpu["q3"], cpu_max=cpu["max"], cpu_mean=cpu["mean"])
    noisy = [r.get("noisy") for r in rows if r.get("noisy")]
    if noisy:
        s["noisy"] = "yes" if "yes" in noisy else "no"
    sizes, rss = floats(rows, "size_mean"), floats(rows, "max_rss_mb")
    worst = floats(rows, "ratio_max")
    if worst:
        s["ratio_max"] = max(worst)
    if sizes:
        s["size_mean"] = sum(sizes) / len(sizes)
    if rss:
        s["max_rss_mb"] = max(rss)
    return s


def summary_rows(rows, answers):
    """One row per configuration over its seeds: the queries of every seed
    pooled for the quartiles and the mean CPU time, and the lowest and
    highest per-seed mean of CPU time, cost and ratio."""
    groups = {}
    for row in rows:
        key = (row["dataset"], int(row["alg"]), int(row["cost_measure"]),
               int(row["q_key_n"]), int(row["low"]), int(row["high"]))
        groups.setdefault(key, []).append(row)
    return [summary_row(groups[k], answers) for k in sorted(groups)]


def failure_lines(rows):
    """One line per cell that did not finish; cells sharing a status and
    message (a dataset whose tree failed) share a line."""
    groups = {}
    for r in rows:
        groups.setdefault((r["status"], r["message"]), []).append(r["cell"])
    lines = []
    for (status, message), cells in groups.items():
        if len(cells) == 1:
            lines.append("  %s %s: %s" % (status, cells[0], message))
        else:
            lines.append("  %s, %d cells: %s" % (status, len(cells), message))
            lines += ["    " + c for c in cells]
    return lines
