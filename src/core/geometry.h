/*
 * Distances between points, objects and rectangles, and disk tests.  Every
 * distance takes per-dimension differences in float, widens them to double
 * and sums their squares in double.  Object distances take the number of
 * coordinates as a parameter.
 */
#ifndef GEOMETRY_H
#define GEOMETRY_H

#include "data_struct.h"

/* Distances. */
double calc_dist_loc(loc_t* loc_v1, loc_t* loc_v2);
double calc_dist_obj(obj_t* obj_v1, obj_t* obj_v2, int dim);
double calc_minDist(range* MBR, loc_t* loc_v);
double calc_maxDist(range* MBR, loc_t* loc_v);
/* calc_maxDist's midpoint of an extent: the float sum of its ends, halved.
 * Where that sum rounded up, a centre on the midpoint is measured to the
 * nearer end, so a rectangle may pass for enclosed whose far corner is not:
 * searches that stand in for the tree's keep such rectangles apart. */
inline float maxdist_mid(const range& r) { return (float)((r.min + r.max) / 2); }
inline bool maxdist_mid_rounded_up(const range& r)
{
    return (double)maxdist_mid(r) > ((double)r.min + (double)r.max) / 2;
}
/* An object's point to a point or to the query location, without making
 * the object's point. */
double dist_obj_loc(obj_t* obj_v, loc_t* loc_v);
double dist_obj_query(obj_t* obj_v, query_t* q);

/* Bounds drawn from the triangle inequality hold for exact distances.  A
 * computed distance rounds each per-dimension difference to float, so it is
 * within a relative 2^-24 of the exact one (the double squares, sum and root
 * add far less), and a bound over three distances whose largest is x can be
 * missed by about 2^-23 x: far more than a unit in the last place once the
 * coordinates are not small integers (degrees).  Filters built on such
 * bounds give twice that much slack at magnitude x. */
inline double rounding_slack(double x) { return 0x1p-22 * (x < 0 ? -x : x); }

/* A rectangle against a closed disk. */
bool is_overlap(range* MBR, disk_t* disk_v);
bool is_enclosed(range* MBR, disk_t* disk_v);

#endif
