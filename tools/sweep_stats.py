"""Statistics of per-query CPU times: quantiles that know which values are
only lower bounds (a query stopped at its time limit), bootstrap intervals
drawn from a fixed seed (the same figures always give the same interval),
the Wilcoxon signed-rank test of paired times and Holm's adjustment of the
p-values of many cells.  Plain Python, so that every tool runs anywhere.
"""

import math
import random

BOOTSTRAP_SEED = 1729
BOOTSTRAP_ROUNDS = 2000
# Largest sample whose signed-rank distribution is counted exactly; beyond
# it the normal approximation is within a few thousandths.
EXACT_WILCOXON_N = 40


def quantile(sorted_values, p):
    """Linear interpolation between the closest ranks."""
    pos = p * (len(sorted_values) - 1)
    lo = int(math.floor(pos))
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (
        pos - lo)


def censored_quantile(pairs, p):
    """(value, at_least) of the quantile of pairs (value, censored) sorted
    by value.  A censored value is a lower bound of the true one; raising it
    can move the quantile only when it stands at or below the highest rank
    the quantile is drawn from."""
    values = [v for v, _ in pairs]
    pos = p * (len(pairs) - 1)
    top = int(math.ceil(pos))
    return quantile(values, p), any(c for _, c in pairs[:top + 1])


def spread(values, censored=None):
    """Mean, quartiles and maximum of a non-empty list, and whether the
    median is only a lower bound (some of the values it rests on are)."""
    flags = censored or [False] * len(values)
    pairs = sorted(zip(values, flags), key=lambda vc: (vc[0], vc[1]))
    s = [v for v, _ in pairs]
    median, at_least = censored_quantile(pairs, 0.5)
    return {"mean": sum(s) / len(s), "q1": quantile(s, 0.25),
            "median": median, "q3": quantile(s, 0.75), "max": s[-1],
            "median_at_least": at_least}


def median(values):
    return quantile(sorted(values), 0.5)


def median_interval(values, level=0.95):
    """Percentile bootstrap interval of the median over the values."""
    rnd = random.Random(BOOTSTRAP_SEED)
    n = len(values)
    meds = sorted(median(rnd.choices(values, k=n))
                  for _ in range(BOOTSTRAP_ROUNDS))
    tail = (1 - level) / 2
    return quantile(meds, tail), quantile(meds, 1 - tail)


def ratio_interval(a, b, level=0.95):
    """Percentile bootstrap interval of median(b) / median(a) over pairs
    (a[i], b[i]) resampled together; None when a median can be 0."""
    rnd = random.Random(BOOTSTRAP_SEED)
    n = len(a)
    index = range(n)
    ratios = []
    for _ in range(BOOTSTRAP_ROUNDS):
        pick = rnd.choices(index, k=n)
        base = median([a[i] for i in pick])
        if base <= 0:
            return None
        ratios.append(median([b[i] for i in pick]) / base)
    ratios.sort()
    tail = (1 - level) / 2
    return quantile(ratios, tail), quantile(ratios, 1 - tail)


def midranks(values):
    """Ranks from 1 of the values, ties sharing the mean of their ranks."""
    order = sorted(range(len(values)), key=lambda i: values[i])
    ranks = [0.0] * len(values)
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
            j += 1
        for k in range(i, j + 1):
            ranks[order[k]] = (i + j) / 2.0 + 1
        i = j + 1
    return ranks


def signed_rank_exact(doubled, w2, alternative):
    """p of the doubled positive-rank sum w2 when each doubled rank joins
    the sum with probability one half."""
    total = sum(doubled)
    counts = [0] * (total + 1)
    counts[0] = 1
    for r in doubled:
        for s in range(total, r - 1, -1):
            counts[s] += counts[s - r]
    all_ways = float(2 ** len(doubled))
    high = sum(counts[w2:]) / all_ways
    if alternative == "greater":
        return high
    low = sum(counts[:w2 + 1]) / all_ways
    return min(1.0, 2 * min(low, high))


def wilcoxon(diffs, alternative="two-sided"):
    """p-value of the Wilcoxon signed-rank test that the paired differences
    are centred on 0 (zero differences are dropped), against a centre other
    than 0 ("two-sided") or above 0 ("greater").  Exact up to
    EXACT_WILCOXON_N differences, ties included (doubled midranks are whole
    numbers); normal approximation with the tie and continuity corrections
    beyond."""
    d = [x for x in diffs if x != 0]
    n = len(d)
    if n == 0:
        return 1.0
    ranks = midranks([abs(x) for x in d])
    w = sum(r for r, x in zip(ranks, d) if x > 0)
    if n <= EXACT_WILCOXON_N:
        return signed_rank_exact([int(round(2 * r)) for r in ranks],
                                 int(round(2 * w)), alternative)
    mean = n * (n + 1) / 4.0
    ties = {}
    for r in ranks:
        ties[r] = ties.get(r, 0) + 1
    var = n * (n + 1) * (2 * n + 1) / 24.0 - sum(
        t ** 3 - t for t in ties.values()) / 48.0
    if var <= 0:
        return 1.0
    if alternative == "greater":
        z = (w - mean - 0.5) / math.sqrt(var)
        return 0.5 * math.erfc(z / math.sqrt(2))
    z = max(0.0, abs(w - mean) - 0.5) / math.sqrt(var)
    return min(1.0, math.erfc(z / math.sqrt(2)))


def holm(pvalues):
    """Holm's step-down adjustment: the adjusted p-values, in input order,
    keep the chance of any false finding among them below the level."""
    m = len(pvalues)
    order = sorted(range(m), key=lambda i: pvalues[i])
    adjusted = [1.0] * m
    running = 0.0
    for step, i in enumerate(order):
        running = max(running, min(1.0, (m - step) * pvalues[i]))
        adjusted[i] = running
    return adjusted
