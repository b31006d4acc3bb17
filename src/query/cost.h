/*
 * Cost measures of an object set for a query: the four basic quantities
 * (farthest, closest, sum, diameter), the cost under a measure (measure.h)
 * and the nearest-neighbour bounds that searches start from.
 * Only comp_bounds and nearest_holders allocate (the set they return, owned
 * by the caller and charged to mem).
 */
#ifndef COST_H
#define COST_H

#include "data_struct.h"
#include "geometry.h"
#include "index.h"
#include "measure.h"

/* Basic quantities; entries are taken in list order. */
double comp_farthest(obj_set_t* obj_set_v, query_t* q); /* 0 for the empty set */
double comp_closest(obj_set_t* obj_set_v, query_t* q);  /* +inf for the empty set */
double comp_sum(obj_set_t* obj_set_v, query_t* q);      /* duplicates counted */
double comp_diameter(obj_set_t* obj_set_v, int dim);    /* 0 for fewer than two entries */

/* Cost under measure 1..8; 0 for any other number. */
double comp_cost(int measure, obj_set_t* obj_set_v, query_t* q);

/* No member of a set cheaper than cost lies farther than this from the
 * query location, so a pivot or candidate at or beyond it is no member of
 * a cheaper answer.  Under the closest-member measures the radius holds
 * through the closest member (triangle inequality: within near + diam of
 * it, and diam <= cost under MinMax2), so it allows for the rounding of
 * distances. */
static inline double answer_radius(int measure, double cost)
{
    if (measure == MEASURE_MINMAX2)
        return 2 * cost + rounding_slack(2 * cost);
    if (measure == MEASURE_MINMAX)
        return cost + rounding_slack(cost);
    return cost;
}

/* The per-keyword nearest-neighbour set of q (one entry per keyword, front
 * insertion), LB = the largest nearest-neighbour distance, UB = the set's
 * cost.  Null when some keyword has no holder (UB then unwritten). */
obj_set_t* comp_bounds(mem_count_t* mem, const IRTree_t* tree, int measure, query_t* q, double& LB, double& UB);

/* The same set with each object once: the covering set that a search cut
 * short by a query limit falls back on when it has none of its own.  Null
 * when some keyword has no holder. */
obj_set_t* nearest_holders(mem_count_t* mem, const IRTree_t* tree, query_t* q);

#endif
