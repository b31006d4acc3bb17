/*
 * The eight cost measures: their numbers (as in config.txt), the traits the
 * searches branch on, and their names.  A measure combines a query-distance
 * part (the farthest member, the closest member or the sum) with the
 * diameter, by adding or by taking the larger; MEASURE_SUM and MEASURE_MAX
 * have no diameter part.  Every trait is false outside 1..8.
 */
#ifndef MEASURE_H
#define MEASURE_H

#include <cmath>
#include <cstdio>

typedef enum measure {
    MEASURE_MAXMAX = 1,  /* farthest + diameter */
    MEASURE_MAXMAX2 = 2, /* max(farthest, diameter) */
    MEASURE_SUM = 3,     /* sum */
    MEASURE_MAX = 4,     /* farthest */
    MEASURE_MINMAX = 5,  /* closest + diameter */
    MEASURE_MINMAX2 = 6, /* max(closest, diameter) */
    MEASURE_SUMMAX = 7,  /* sum + diameter */
    MEASURE_SUMMAX2 = 8, /* max(sum, diameter) */
    MEASURE_FIRST = MEASURE_MAXMAX,
    MEASURE_LAST = MEASURE_SUMMAX2,
} measure_t;

static inline bool measure_defined(int m) { return m >= MEASURE_FIRST && m <= MEASURE_LAST; }

/* The query-distance part. */
static inline bool measure_uses_farthest(int m)
{
    return m == MEASURE_MAXMAX || m == MEASURE_MAXMAX2 || m == MEASURE_MAX;
}
static inline bool measure_uses_closest(int m) { return m == MEASURE_MINMAX || m == MEASURE_MINMAX2; }
static inline bool measure_sums(int m) { return m == MEASURE_SUM || m == MEASURE_SUMMAX || m == MEASURE_SUMMAX2; }

/* How the diameter joins it: added, or the larger of the two. */
static inline bool measure_adds_diameter(int m)
{
    return m == MEASURE_MAXMAX || m == MEASURE_MINMAX || m == MEASURE_SUMMAX;
}
static inline bool measure_maxes_diameter(int m)
{
    return m == MEASURE_MAXMAX2 || m == MEASURE_MINMAX2 || m == MEASURE_SUMMAX2;
}

/* The cost from its parts: the query-distance part the measure uses, then
 * the diameter joined as the measure joins it. */
static inline double measure_part(int m, double far, double near, double sum)
{
    return measure_uses_farthest(m) ? far : measure_uses_closest(m) ? near : sum;
}
static inline double measure_join(int m, double part, double diam)
{
    if (measure_adds_diameter(m))
        return part + diam;
    if (measure_maxes_diameter(m))
        return fmax(part, diam);
    return part;
}

/* Farthest or closest member with the diameter (measures 1, 2, 5, 6). */
static inline bool measure_one_member_and_diameter(int m)
{
    return (measure_uses_farthest(m) || measure_uses_closest(m)) && m != MEASURE_MAX;
}
/* The sum alone or with the diameter added (measures 3 and 7): the cost is
 * at least the sum of the members' distances. */
static inline bool measure_charges_sum(int m) { return measure_sums(m) && !measure_maxes_diameter(m); }

/* The name ("MaxMax", ...), or null outside 1..8. */
const char* measure_name(int m);

/* The cost as a formula of far, near, sum and diam ("far + diam",
 * "max(near, diam)", "sum"), or null outside 1..8. */
const char* measure_formula(int m);

/* The table for scripts: a header line, then one line per measure in
 * number order, fields separated by one tab:
 *   cost_measure  name  cost */
void print_measure_table(FILE* fp);

#endif
