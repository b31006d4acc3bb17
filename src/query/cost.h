/*
 * Cost measures of an object set for a query: the four basic quantities
 * (farthest, closest, sum, diameter), the eight measures selected by
 * cost_tag, and the nearest-neighbour bounds that searches start from.
 * Only comp_bounds and nearest_holders allocate (the set they return, owned
 * by the caller).
 */
#ifndef COST_H
#define COST_H

#include "data_struct.h"

/* Basic quantities; entries are taken in list order. */
double comp_farthest(obj_set_t* obj_set_v, query_t* q); /* 0 for the empty set */
double comp_closest(obj_set_t* obj_set_v, query_t* q);  /* +inf for the empty set */
double comp_sum(obj_set_t* obj_set_v, query_t* q);      /* duplicates counted */
double comp_diameter(obj_set_t* obj_set_v);             /* 0 for fewer than two entries */

/* The eight cost measures, numbered as in config.txt.  A measure combines a
 * query-distance part (the farthest member, the closest member or the sum)
 * with the diameter, by adding or by taking the larger; MEASURE_SUM and
 * MEASURE_MAX have no diameter part. */
typedef enum measure {
    MEASURE_MAXMAX = 1,  /* farthest + diameter */
    MEASURE_MAXMAX2 = 2, /* max(farthest, diameter) */
    MEASURE_SUM = 3,     /* sum */
    MEASURE_MAX = 4,     /* farthest */
    MEASURE_MINMAX = 5,  /* closest + diameter */
    MEASURE_MINMAX2 = 6, /* max(closest, diameter) */
    MEASURE_SUMMAX = 7,  /* sum + diameter */
    MEASURE_SUMMAX2 = 8, /* max(sum, diameter) */
} measure_t;

/* Traits of a measure; all false outside 1..8. */
static inline bool measure_uses_farthest(int m)
{
    return m == MEASURE_MAXMAX || m == MEASURE_MAXMAX2 || m == MEASURE_MAX;
}
static inline bool measure_uses_closest(int m) { return m == MEASURE_MINMAX || m == MEASURE_MINMAX2; }
static inline bool measure_sums(int m) { return m == MEASURE_SUM || m == MEASURE_SUMMAX || m == MEASURE_SUMMAX2; }
static inline bool measure_adds_diameter(int m)
{
    return m == MEASURE_MAXMAX || m == MEASURE_MINMAX || m == MEASURE_SUMMAX;
}
static inline bool measure_maxes_diameter(int m)
{
    return m == MEASURE_MAXMAX2 || m == MEASURE_MINMAX2 || m == MEASURE_SUMMAX2;
}
/* Farthest or closest member with the diameter (measures 1, 2, 5, 6). */
static inline bool measure_one_member_and_diameter(int m)
{
    return (measure_uses_farthest(m) || measure_uses_closest(m)) && m != MEASURE_MAX;
}

/* Cost under measure cost_tag 1..8; 0 for any other tag. */
double comp_cost(int cost_tag, obj_set_t* obj_set_v, query_t* q);

/* The per-keyword nearest-neighbour set of q (one entry per keyword, front
 * insertion), LB = the largest nearest-neighbour distance, UB = the set's
 * cost.  Null when some keyword has no holder (UB then unwritten). */
obj_set_t* comp_bounds(int cost_tag, query_t* q, double& LB, double& UB);

/* The same set with each object once: the covering set that a search cut
 * short by a query limit falls back on when it has none of its own.  Null
 * when some keyword has no holder. */
obj_set_t* nearest_holders(query_t* q);

#endif
