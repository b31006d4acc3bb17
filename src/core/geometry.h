/*
 * Distances between points, objects and rectangles, and disk tests.  Every
 * distance takes per-dimension differences in float, widens them to double
 * and sums their squares in double.  Object distances read IRTree_v.dim
 * coordinates.
 */
#ifndef GEOMETRY_H
#define GEOMETRY_H

#include "data_struct.h"

/* Distances. */
double calc_dist_loc(loc_t* loc_v1, loc_t* loc_v2);
double calc_dist_obj(obj_t* obj_v1, obj_t* obj_v2);
double calc_minDist(range* MBR, loc_t* loc_v);
double calc_maxDist(range* MBR, loc_t* loc_v);
/* An object's point to a point or to the query location, without making
 * the object's point. */
double dist_obj_loc(obj_t* obj_v, loc_t* loc_v);
double dist_obj_query(obj_t* obj_v, query_t* q);

/* Bounds drawn from the triangle inequality hold for exact distances; the
 * computed ones can miss them by a few units in the last place (three
 * collinear points on a grid).  Filters built on such bounds give this
 * much slack at magnitude x. */
inline double rounding_slack(double x) { return 1e-9 * (x < 0 ? -x : x); }

/* A rectangle against a closed disk. */
bool is_overlap(range* MBR, disk_t* disk_v);
bool is_enclosed(range* MBR, disk_t* disk_v);

#endif
