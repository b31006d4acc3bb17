/*
 * The cost of a cover held as an array of members, from its parts as the
 * measure joins them: the one cost every step of Cover-Exact compares.
 */
#include <cmath>

#include "cover.h"
#include "geometry.h"
#include "index.h"
#include "measure.h"

double cover_cost(const cover_query_t* cq, obj_t* const* member, int n)
{
    double far = 0, near = INFINITY, sum = 0, diam = 0;
    for (int i = 0; i < n; i++) {
        double d = dist_obj_loc(member[i], cq->q->loc_v);
        far = fmax(far, d);
        near = fmin(near, d);
        sum += d;
        for (int j = 0; j < i; j++)
            diam = fmax(diam, calc_dist_obj(member[i], member[j], cq->tree->dim));
    }
    return measure_join(cq->measure, measure_part(cq->measure, far, near, sum), diam);
}
