/*
 * Candidates of one owner-driven search: every relevant object within a
 * radius of the query location, kept as a compact array (point, distance to
 * the query, keyword mask, position in the tree walk) in the cells of a
 * grid.  They answer a triple's region questions without a tree walk:
 * which query keywords the objects near a pair can cover, and how many
 * relevant objects lie around a point.  Distances are computed exactly as
 * the geometry computes them, so every test decides as the tree walk does.
 * Planar points only (dim 2) and keyword lists with masks.
 */
#ifndef TRIPLE_CAND_H
#define TRIPLE_CAND_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "data_struct.h"
#include "index.h"
#include "keyword_mask.h"

typedef struct cand_entry {
    float x, y;     /* the point */
    double dq;      /* distance to the query location */
    uint64_t mask;  /* query keywords held */
    int pos;        /* position in the tree walk, first found first */
    obj_t* obj_v;   /* the object */
} cand_entry_t;

/* A rectangle of the tree under the rounded-up midpoint of one extent. */
typedef struct cand_rect {
    float mid;
    range rect[2];
} cand_rect_t;

typedef struct cand_set {
    std::vector<cand_entry_t> ent;  /* by grid cell */
    int grid_n;                     /* cells per side */
    double from[2], width[2];       /* the grid's corner and cell sides */
    std::vector<int> cell_start;    /* entries of cell k: cell_start[k] up to cell_start[k + 1] */
    std::vector<double> dq_sorted;  /* the distances to the query, ascending */
    double radius;                  /* every relevant object this close to the query is here */
    uint64_t full;                  /* mask of the whole keyword list */
    kw_masks_t* mk;                 /* the query's masks, whose list the entries' masks are of */
    float qx, qy;                   /* the query location */
    std::vector<cand_rect_t> mid[2]; /* per dimension, ascending midpoint */
} cand_set_t;

/* What the candidates tell about the lens of a pair (a, b) at distance d:
 * the objects within d of both.  cover_r is the least radius around the
 * query location within which the lens holds every query keyword (infinite
 * when it never does); around_n counts the relevant objects within d of a,
 * which a tree search around a finds when around_exact (a is a clean centre
 * and that disk lies inside the candidates' radius). */
typedef struct lens_memo {
    bool known;
    double d;
    double cover_r;
    long around_n;
    bool a_clean;
    bool around_exact;
} lens_memo_t;

/* The relevant objects within radius of the query location (by the
 * distance to each); null when q's keywords have no masks or the points
 * are not planar. */
cand_set_t* cand_collect(const IRTree_t* tree, query_t* q, double radius);
void release_cand(cand_set_t* c);

/* Relevant objects within r of the query location, which a tree search
 * finds; -1 when the query location is not a clean centre or r exceeds the
 * radius. */
long cand_count_near_query(const cand_set_t* c, double r);

/* Fills m for the pair of points a and b (d: their distance). */
void cand_lens(const cand_set_t* c, const float* a, const float* b, lens_memo_t* m);
/* The lens of m, within r of the query location, misses a query keyword. */
bool cand_lens_misses(const cand_set_t* c, const lens_memo_t* m, double r);

/* The relevant objects within r_1 of the query location and within r_2 of
 * both a and b, as a new set in the reverse of walk order, made with the
 * records of a tree search that found `found` objects and kept these. */
obj_set_t* cand_region(mem_count_t* mem, const cand_set_t* c, const float* a, const float* b, double r_1, double r_2, long found);

/* A tree search within r of p finds exactly the objects within r (p's
 * disk inside the candidates' radius). */
bool cand_clean_centre(const cand_set_t* c, const float* p, double r);

/* The object's point. */
void cand_point(obj_t* obj_v, float* p);

/* The square under the root of calc_dist_obj for objects at two points:
 * float differences, squared and summed in double. */
static inline double cand_point_sq(const float* a, const float* b)
{
    double sum = 0;
    sum += pow((double)(float)(a[0] - b[0]), 2);
    sum += pow((double)(float)(a[1] - b[1]), 2);
    return sum;
}

/* sqrt(sq) > d, exactly; the root is taken only when sq lies within
 * rounding of d * d. */
static inline bool cand_root_exceeds(double sq, double d)
{
    double dd = d * d;
    if (sq > dd * (1 + 1e-12))
        return true;
    if (sq < dd * (1 - 1e-12))
        return false;
    return sqrt(sq) > d;
}

#endif
