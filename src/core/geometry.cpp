/*
 * Distances between points, objects and rectangles, and the disk tests.
 * Each per-dimension difference is a float subtraction widened to double;
 * squares and sums are double.  Nothing here allocates.
 */
#include <cmath>

#include "geometry.h"

/* The square, in double, of a float difference. */
static inline double sq_diff(float a, float b) { return pow((double)(float)(a - b), 2); }

double calc_dist_loc(loc_t* loc_v1, loc_t* loc_v2)
{
    double sum = 0;
    for (int i = 0; i < loc_v1->dim; i++)
        sum += sq_diff(loc_v1->coord[i], loc_v2->coord[i]);
    return sqrt(sum);
}

/* The same sum as calc_dist_loc over the objects' points (dim coordinates
 * each), read from the rectangles without making the points. */
double calc_dist_obj(obj_t* obj_v1, obj_t* obj_v2, int dim)
{
    double sum = 0;
    for (int i = 0; i < dim; i++)
        sum += sq_diff(obj_v1->MBR[i].min, obj_v2->MBR[i].min);
    return sqrt(sum);
}

double calc_minDist(range* MBR, loc_t* loc_v)
{
    double sum = 0;
    for (int i = 0; i < loc_v->dim; i++) {
        float c = loc_v->coord[i];
        if (MBR[i].min > c)
            sum += sq_diff(MBR[i].min, c);
        else if (c > MBR[i].max)
            sum += sq_diff(c, MBR[i].max);
    }
    return sqrt(sum);
}

double calc_maxDist(range* MBR, loc_t* loc_v)
{
    double sum = 0;
    for (int i = 0; i < loc_v->dim; i++) {
        float c = loc_v->coord[i];
        /* A point on the midpoint measures to max. */
        if (c <= maxdist_mid(MBR[i]))
            sum += sq_diff(MBR[i].max, c);
        else
            sum += sq_diff(c, MBR[i].min);
    }
    return sqrt(sum);
}

/* For an object's point rectangle, calc_minDist takes the same float
 * differences as calc_dist_loc of get_obj_loc's point (up to sign, which
 * squaring removes) and skips only terms that are 0, so the value equals
 * the point distance bit for bit. */
double dist_obj_loc(obj_t* obj_v, loc_t* loc_v) { return calc_minDist(obj_v->MBR, loc_v); }

double dist_obj_query(obj_t* obj_v, query_t* q) { return dist_obj_loc(obj_v, q->loc_v); }

bool is_overlap(range* MBR, disk_t* disk_v) { return calc_minDist(MBR, disk_v->center) <= disk_v->radius; }

bool is_enclosed(range* MBR, disk_t* disk_v) { return calc_maxDist(MBR, disk_v->center) <= disk_v->radius; }
