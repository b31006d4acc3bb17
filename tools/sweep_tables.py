"""Tables of a sweep's summary.csv for papers and READMEs: one table per
dataset and keyword window, a row per cost measure and algorithm, a column
per q_key_n, each entry a figure with its interval, in Markdown, LaTeX
(booktabs) or JSON.  Every figure of one kind is printed in one format.
"""

import json

# name -> (column, interval columns or None, heading, scale, decimals).
# CPU times are printed in milliseconds.
FIGURES = {
    "cpu_median": ("cpu_median", ("cpu_median_lo", "cpu_median_hi"),
                   "median CPU ms per query [95 % interval]", 1e3, 3),
    "ratio_mean": ("ratio_mean", ("ratio_mean_min", "ratio_mean_max"),
                   "mean cost ratio [range over seeds]", 1, 3),
    "ratio_max": ("ratio_max", None, "worst cost ratio", 1, 3),
    "size_mean": ("size_mean", None, "mean answer size", 1, 2),
}
FORMATS = ("md", "latex", "json")


def number(row, key):
    text = row.get(key) or ""
    return float(text) if text != "" else None


def entry(row, figure):
    """{value, low, high, at_least} of a summary row, or None."""
    column, band, _, scale, _ = FIGURES[figure]
    v = number(row, column)
    if v is None:
        return None
    e = {"value": v * scale, "low": None, "high": None,
         "at_least": column == "cpu_median" and
         row.get("cpu_median_bound") == "at least",
         "complete": row.get("status") == "ok"}
    if band:
        lo, hi = number(row, band[0]), number(row, band[1])
        if lo is not None and hi is not None:
            e.update(low=lo * scale, high=hi * scale)
    return e


def collect(rows, figure):
    """(dataset, low, high) -> {"ks": [...], "rows": [(measure, measure
    name, alg, label, {k: entry})]} in the order of measure and alg."""
    tables = {}
    for r in rows:
        key = (r["dataset"], int(r["low"]), int(r["high"]))
        t = tables.setdefault(key, {"ks": set(), "rows": {}})
        k = int(r["q_key_n"])
        t["ks"].add(k)
        line = (int(r["cost_measure"]), r["measure_name"], int(r["alg"]),
                r["alg_label"])
        t["rows"].setdefault(line, {})[k] = entry(r, figure)
    return {key: {"ks": sorted(t["ks"]),
                  "rows": [line + (t["rows"][line],)
                           for line in sorted(t["rows"])]}
            for key, t in sorted(tables.items())}


def text_of(e, decimals, geq, dash):
    """An entry as text: value, interval, a lower bound marked, an entry of
    unfinished cells starred."""
    if e is None:
        return dash
    f = "%%.%df" % decimals
    text = (geq if e["at_least"] else "") + f % e["value"]
    if e["low"] is not None:
        text += " [%s, %s]" % (f % e["low"], f % e["high"])
    return text + ("" if e["complete"] else "*")


def markdown(rows, figure):
    _, _, heading, _, decimals = FIGURES[figure]
    out = []
    for (dataset, low, high), t in collect(rows, figure).items():
        out.append("**%s, keyword window %d-%d: %s**\n" % (
            dataset, low, high, heading))
        out.append("| measure | algorithm | " + " | ".join(
            "q_key_n %d" % k for k in t["ks"]) + " |")
        out.append("|---|---|" + "---|" * len(t["ks"]))
        for m, mname, alg, label, entries in t["rows"]:
            out.append("| %d %s | %d %s | " % (m, mname, alg, label) +
                       " | ".join(text_of(entries.get(k), decimals, "≥ ", "")
                                  for k in t["ks"]) + " |")
        out.append("")
    out.append(FOOTNOTE)
    return "\n".join(out) + "\n"


FOOTNOTE = ("≥: a lower bound (the median rests on queries stopped at "
            "their time limit); *: not every cell of the entry finished.")


def latex_escape(text):
    for a, b in (("\\", "\\textbackslash{}"), ("&", "\\&"), ("%", "\\%"),
                 ("_", "\\_"), ("#", "\\#"), ("$", "\\$"), ("{", "\\{"),
                 ("}", "\\}")):
        text = text.replace(a, b)
    return text


def latex(rows, figure):
    """booktabs tables, each in a table environment with its caption."""
    _, _, heading, _, decimals = FIGURES[figure]
    out = []
    for (dataset, low, high), t in collect(rows, figure).items():
        out += ["\\begin{table}", "\\centering",
                "\\caption{%s, keyword window %d--%d: %s}" % (
                    latex_escape(dataset), low, high,
                    latex_escape(heading)),
                "\\begin{tabular}{ll%s}" % ("r" * len(t["ks"])),
                "\\toprule",
                "measure & algorithm & " + " & ".join(
                    "$k=%d$" % k for k in t["ks"]) + " \\\\",
                "\\midrule"]
        last = None
        for m, mname, alg, label, entries in t["rows"]:
            if last is not None and m != last:
                out.append("\\addlinespace")
            out.append("%s & %s & " % (
                latex_escape("%d %s" % (m, mname)) if m != last else "",
                latex_escape("%d %s" % (alg, label))) + " & ".join(
                    text_of(entries.get(k), decimals, "$\\geq$ ", "--")
                    for k in t["ks"]) + " \\\\")
            last = m
        out += ["\\bottomrule", "\\end{tabular}", "\\end{table}", ""]
    return "\n".join(out)


def as_json(rows, figure):
    tables = []
    for (dataset, low, high), t in collect(rows, figure).items():
        tables.append({
            "dataset": dataset, "window": [low, high], "figure": figure,
            "heading": FIGURES[figure][2], "q_key_n": t["ks"],
            "rows": [{"cost_measure": m, "measure_name": mname, "alg": alg,
                      "alg_label": label,
                      "entries": {str(k): entries.get(k) for k in t["ks"]}}
                     for m, mname, alg, label, entries in t["rows"]]})
    return json.dumps(tables, indent=1, sort_keys=True) + "\n"


def render(rows, figure, fmt):
    return {"md": markdown, "latex": latex, "json": as_json}[fmt](rows,
                                                                  figure)
