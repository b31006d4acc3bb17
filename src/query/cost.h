/*
 * Cost measures of an object set for a query: the four basic quantities
 * (farthest, closest, sum, diameter), the eight measures selected by
 * cost_tag, and the nearest-neighbour bounds that searches start from.
 * Only comp_bounds allocates (the set it returns, owned by the caller).
 */
#ifndef COST_H
#define COST_H

#include "data_struct.h"

/* Basic quantities; entries are taken in list order. */
double comp_farthest(obj_set_t* obj_set_v, query_t* q); /* 0 for the empty set */
double comp_closest(obj_set_t* obj_set_v, query_t* q);  /* +inf for the empty set */
double comp_sum(obj_set_t* obj_set_v, query_t* q);      /* duplicates counted */
double comp_diameter(obj_set_t* obj_set_v);             /* 0 for fewer than two entries */

/* Cost under measure cost_tag 1..8; 0 for any other tag. */
double comp_cost(int cost_tag, obj_set_t* obj_set_v, query_t* q);

/* The per-keyword nearest-neighbour set of q (one entry per keyword, front
 * insertion), LB = the largest nearest-neighbour distance, UB = the set's
 * cost.  Null when some keyword has no holder (UB then unwritten). */
obj_set_t* comp_bounds(int cost_tag, query_t* q, double& LB, double& UB);

#endif
