/*
 * The pair pool: its walk over the tree, the grid and the per-keyword
 * holder lists, and the two-disk lookups, which test each point exactly as
 * the tree walk tests it.
 */
#include "unified_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bit_operator.h"
#include "geometry.h"
#include "irtree.h"
#include "keyword_mask.h"
#include "node_relevance.h"
#include "point_grid.h"

#define POOL_PER_CELL 4 /* objects per grid cell on average */

typedef struct pool_walk {
    pair_pool_t* p;
    kw_masks_t* mk;               /* the query's masks, its list current */
    loc_t* loc_v;                 /* the query location */
    double radius;                /* the pool's disk */
    std::vector<range*> chain;    /* rectangles from the root down */
    std::vector<double> qdist;    /* per object its distance to loc_v */
} pool_walk_t;

/* calc_maxDist's midpoint of each dimension, kept when it rounded up. */
static void note_midpoints(pair_pool_t* p, range* MBR)
{
    for (int d = 0; d < p->dim; d++)
        if (maxdist_mid_rounded_up(MBR[d]))
            p->odd_mid[d].push_back(std::make_pair(maxdist_mid(MBR[d]), MBR));
}

static bool holds_point(const pool_walk_t* w, obj_t* obj_v)
{
    for (range* MBR : w->chain)
        for (int d = 0; d < w->p->dim; d++)
            if (!(MBR[d].min <= obj_v->MBR[d].min && obj_v->MBR[d].max <= MBR[d].max))
                return false;
    return true;
}

static void take_object(pool_walk_t* w, obj_t* obj_v)
{
    uint64_t mask = obj_mask(w->mk, obj_v);
    if (mask == 0)
        return;
    double d = dist_obj_loc(obj_v, w->loc_v);
    if (d > w->radius)
        return;
    w->qdist.push_back(d);
    if (!holds_point(w, obj_v))
        w->p->usable = false;
    w->p->obj.push_back(obj_v);
    w->p->mask.push_back(mask);
    for (int d = 0; d < w->p->dim; d++)
        w->p->pt.push_back(obj_v->MBR[d]);
}

static void pool_walk_node(pool_walk_t* w, node_t* node_v)
{
    if (node_v->level == 0) {
        for (int i = 0; i < node_v->num; i++)
            take_object(w, (obj_t*)node_v->child[i]);
        return;
    }
    unsigned int bits = node_mask_bits(w->mk, node_v);
    for (int i = 0; i < node_v->num; i++) {
        range* MBR = node_v->MBRs[i];
        if (!get_k_bit(bits, i) || calc_minDist(MBR, w->loc_v) > w->radius)
            continue;
        note_midpoints(w->p, MBR);
        w->chain.push_back(MBR);
        pool_walk_node(w, (node_t*)node_v->child[i]);
        w->chain.pop_back();
    }
}

static int grid_cell(const pair_pool_t* p, int i)
{
    const range* pt = &p->pt[(size_t)i * p->dim];
    int cx = grid_cell_of(pt[0].min, p->x0, p->cell, p->gx);
    int cy = p->dim > 1 ? grid_cell_of(pt[1].min, p->y0, p->cell, p->gy) : 0;
    return cy * p->gx + cx;
}

static void build_key_grids(pair_pool_t* p)
{
    int key_n = p->key_n;
    if (key_n > POOL_KEY_GRIDS)
        key_n = 0;
    int cells = p->gx * p->gy;
    p->key_slot.assign(key_n, std::vector<int>());
    p->key_start.assign(key_n, std::vector<int>(cells + 1, 0));
    for (int b = 0; b < key_n; b++) {
        std::vector<int>& start = p->key_start[b];
        for (int c = 0; c < cells; c++) {
            start[c] = (int)p->key_slot[b].size();
            for (int k = p->cell_start[c]; k < p->cell_start[c + 1]; k++)
                if ((p->slot_mask[k] >> b) & 1)
                    p->key_slot[b].push_back(k);
        }
        start[cells] = (int)p->key_slot[b].size();
    }
}

/* A square grid over the points' bounding box of the first two dimensions,
 * each cell listing its points in pool order. */
static void build_grid(pair_pool_t* p, const std::vector<double>& qdist)
{
    int n = (int)p->obj.size();
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    int gd = p->dim > 1 ? 2 : 1;
    for (int i = 0; i < n; i++)
        for (int d = 0; d < gd; d++) {
            lo[d] = std::min(lo[d], (double)p->pt[(size_t)i * p->dim + d].min);
            hi[d] = std::max(hi[d], (double)p->pt[(size_t)i * p->dim + d].min);
        }
    if (n == 0)
        lo[0] = lo[1] = hi[0] = hi[1] = 0;
    if (gd == 1)
        lo[1] = hi[1] = 0;
    double span = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    int side = std::max(1, (int)std::sqrt((double)n / POOL_PER_CELL));
    p->x0 = lo[0];
    p->y0 = lo[1];
    p->cell = span > 0 ? span / side : 1;
    p->gx = std::min(side, (int)((hi[0] - lo[0]) / p->cell) + 1);
    p->gy = std::min(side, (int)((hi[1] - lo[1]) / p->cell) + 1);
    std::vector<int> cell_v(n);
    p->seen.assign((size_t)n / 64 + 1, 0);
    for (int i = 0; i < n; i++)
        cell_v[i] = grid_cell(p, i);
    grid_bucket(cell_v, p->gx * p->gy, p->cell_start, p->slot_obj);
    p->slot_x.assign(n, 0);
    p->slot_y.assign(n, 0);
    p->slot_mask.assign(n, 0);
    p->slot_qdist.assign(n, 0);
    for (int k = 0; k < n; k++) {
        int i = p->slot_obj[k];
        const range* pt = &p->pt[(size_t)i * p->dim];
        p->slot_x[k] = pt[0].min;
        p->slot_y[k] = p->dim > 1 ? pt[1].min : 0;
        p->slot_mask[k] = p->mask[i];
        p->slot_qdist[k] = qdist[i];
    }
    build_key_grids(p);
}

void pool_build(pair_pool_t* p, const IRTree_t* tree, query_t* q, double radius)
{
    p->usable = mask_use_query(q);
    p->dim = tree->dim;
    p->odd_mid.assign(p->dim, std::vector<std::pair<float, range*>>());
    if (!p->usable)
        return;
    int key_n = p->key_n = mask_key_n(q->masks);
    p->all_bits = key_n >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << key_n) - 1;
    pool_walk_t w = {p, q->masks, q->loc_v, radius, std::vector<range*>(), std::vector<double>()};
    range* MBR = get_MBR_node(tree->root, p->dim);
    p->root_mbr.assign(MBR, MBR + p->dim);
    free(MBR);
    MBR = p->root_mbr.data();
    if (calc_minDist(MBR, q->loc_v) <= radius) {
        note_midpoints(p, MBR);
        w.chain.push_back(MBR);
        pool_walk_node(&w, tree->root);
    }
    for (std::vector<std::pair<float, range*>>& v : p->odd_mid)
        std::sort(v.begin(), v.end());
    p->qdist.swap(w.qdist);
    build_grid(p, p->qdist);
}

/* calc_maxDist with every far side taken from the farther end. */
static double far_corner_dist(const range* MBR, const loc_t* c)
{
    double sum = 0;
    for (int d = 0; d < c->dim; d++) {
        double a = (float)(MBR[d].max - c->coord[d]);
        double b = (float)(c->coord[d] - MBR[d].min);
        sum += std::max(a * a, b * b);
    }
    return std::sqrt(sum);
}

/* Some node whose midpoint rounded up to the centre's coordinate is judged
 * enclosed by the disk while its far corner lies outside. */
static bool misjudged_node(const pair_pool_t* p, disk_t* disk_v)
{
    const loc_t* c = disk_v->center;
    for (int d = 0; d < p->dim; d++) {
        const std::vector<std::pair<float, range*>>& v = p->odd_mid[d];
        auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(c->coord[d], (range*)NULL));
        for (; it != v.end() && it->first == c->coord[d]; ++it)
            if (is_enclosed(it->second, disk_v) && !(far_corner_dist(it->second, c) <= disk_v->radius))
                return true;
    }
    return false;
}

/* The cells of dimension d that can hold a point within both disks: a
 * point enclosed in a disk lies within its radius, up to the rounding of
 * the float differences, of the centre in every dimension. */
static bool window(const pair_pool_t* p, int d, disk_t* disk_1, disk_t* disk_2, int& c0, int& c1)
{
    const double widen = 1 + 1e-5;
    double lo = std::max(disk_1->center->coord[d] - disk_1->radius * widen,
                         disk_2->center->coord[d] - disk_2->radius * widen);
    double hi = std::min(disk_1->center->coord[d] + disk_1->radius * widen,
                         disk_2->center->coord[d] + disk_2->radius * widen);
    if (!(lo <= hi))
        return false;
    double v0 = d == 0 ? p->x0 : p->y0;
    int n = d == 0 ? p->gx : p->gy;
    c0 = grid_cell_of(lo, v0, p->cell, n);
    c1 = grid_cell_of(hi, v0, p->cell, n);
    return true;
}

/* A point's squared distance to the centre as calc_maxDist sums it for a
 * point rectangle: float differences, squared exactly in double. */
static double sq_dist_2d(float x, float y, const loc_t* c)
{
    double dx = (float)(x - c->coord[0]);
    double sum = dx * dx;
    if (c->dim > 1) {
        double dy = (float)(y - c->coord[1]);
        sum += dy * dy;
    }
    return sum;
}

/* is_enclosed for the point of slot k; the squares decide unless they lie
 * within rounding of the radius, where the function itself does. */
static bool slot_enclosed(const pair_pool_t* p, int k, disk_t* disk_v)
{
    range* pt = (range*)&p->pt[(size_t)p->slot_obj[k] * p->dim];
    if (p->dim > 2)
        return is_enclosed(pt, disk_v);
    double s = sq_dist_2d(p->slot_x[k], p->slot_y[k], disk_v->center);
    double r2 = disk_v->radius * disk_v->radius;
    if (s < r2 * (1 - 1e-9))
        return true;
    if (s > r2 * (1 + 1e-9))
        return false;
    return is_enclosed(pt, disk_v);
}

/* Why a lookup equals the walk: the walk enters a child only when the
 * node's bits lead to a query keyword and its rectangle meets both disks,
 * and takes a relevant object when its point, or a rectangle above it, is
 * enclosed in both.  The pool's walk takes the same bits, so it holds the
 * same relevant objects, and each rectangle on an object's way down holds
 * the object's point (checked while building).  Distances to a rectangle
 * are then no smaller than to a point inside it, so a disk that encloses a
 * rectangle encloses its points, and a point enclosed in both disks lies in
 * every rectangle that meets them.  The one exception is a centre
 * coordinate equal to a node's midpoint that calc_maxDist rounded up, where
 * the far side is measured from the wrong end: when that changes whether
 * the node is enclosed, the centre is refused and the caller walks the
 * tree. */
bool pool_serves(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2)
{
    return p->usable && !misjudged_node(p, disk_1) && !misjudged_node(p, disk_2);
}

/* The grid cells x0..x1, y0..y1 that can hold a point within both disks;
 * false when none can. */
static bool windows(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2, int& x0, int& x1,
                    int& y0, int& y1)
{
    y0 = y1 = 0;
    if (!window(p, 0, disk_1, disk_2, x0, x1))
        return false;
    return p->dim == 1 || window(p, 1, disk_1, disk_2, y0, y1);
}

static bool slot_in_both(const pair_pool_t* p, int k, disk_t* disk_1, disk_t* disk_2)
{
    return slot_enclosed(p, k, disk_1) && slot_enclosed(p, k, disk_2);
}

/* Some holder of keyword b lies in both disks. */
static bool key_in_both(const pair_pool_t* p, int b, disk_t* disk_1, disk_t* disk_2, int x0,
                        int x1, int y0, int y1)
{
    const std::vector<int>& start = p->key_start[b];
    const std::vector<int>& slot = p->key_slot[b];
    for (int cy = y0; cy <= y1; cy++) {
        int end = start[cy * p->gx + x1 + 1];
        for (int j = start[cy * p->gx + x0]; j < end; j++)
            if (slot_in_both(p, slot[j], disk_1, disk_2))
                return true;
    }
    return false;
}

bool pool_covers(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2, uint64_t bits)
{
    if (bits == 0)
        return true;
    int x0, x1, y0, y1;
    if (!windows(p, disk_1, disk_2, x0, x1, y0, y1))
        return false;
    if (p->key_slot.empty()) {
        std::vector<int> hits;
        uint64_t held;
        pool_two_disks(p, disk_1, disk_2, hits, held);
        return (held & bits) == bits;
    }
    for (int b = 0; b < (int)p->key_slot.size(); b++)
        if (((bits >> b) & 1) && !key_in_both(p, b, disk_1, disk_2, x0, x1, y0, y1))
            return false;
    return true;
}

long pool_bound(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2)
{
    int x0, x1, y0, y1;
    if (!windows(p, disk_1, disk_2, x0, x1, y0, y1))
        return 0;
    long n = 0;
    for (int cy = y0; cy <= y1; cy++)
        n += p->cell_start[cy * p->gx + x1 + 1] - p->cell_start[cy * p->gx + x0];
    return n;
}

bool pool_two_disks(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2, std::vector<int>& hits,
                    uint64_t& bits)
{
    hits.clear();
    bits = 0;
    if (!pool_serves(p, disk_1, disk_2))
        return false;
    int x0, x1, y0, y1;
    if (!windows(p, disk_1, disk_2, x0, x1, y0, y1))
        return true;
    hits.reserve((size_t)pool_bound(p, disk_1, disk_2));
    for (int cy = y0; cy <= y1; cy++) {
        int end = p->cell_start[cy * p->gx + x1 + 1];
        for (int k = p->cell_start[cy * p->gx + x0]; k < end; k++)
            if (slot_in_both(p, k, disk_1, disk_2)) {
                hits.push_back(p->slot_obj[k]);
                bits |= p->slot_mask[k];
            }
    }
    return true;
}

bool pool_band_hit(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2, double lo, double hi)
{
    int x0, x1, y0, y1;
    if (!windows(p, disk_1, disk_2, x0, x1, y0, y1))
        return false;
    for (int cy = y0; cy <= y1; cy++) {
        int end = p->cell_start[cy * p->gx + x1 + 1];
        for (int k = p->cell_start[cy * p->gx + x0]; k < end; k++) {
            double d = p->slot_qdist[k];
            if (!(d < lo) && !(d > hi) && slot_in_both(p, k, disk_1, disk_2))
                return true;
        }
    }
    return false;
}

/* Few positions sort directly; many are marked in a bitmap over the pool
 * and read back in order. */
void pool_sort_hits(const pair_pool_t* p, std::vector<int>& hits)
{
    if (hits.size() < 64) {
        std::sort(hits.begin(), hits.end());
        return;
    }
    std::vector<uint64_t>& seen = p->seen;
    if (seen.size() * 64 < p->obj.size())
        seen.assign(p->obj.size() / 64 + 1, 0);
    int lo = hits[0], hi = hits[0];
    for (int i : hits) {
        seen[i >> 6] |= (uint64_t)1 << (i & 63);
        lo = std::min(lo, i);
        hi = std::max(hi, i);
    }
    size_t k = 0;
    for (int w = lo >> 6; w <= hi >> 6; w++) {
        for (uint64_t bits = seen[w]; bits != 0; bits &= bits - 1)
            hits[k++] = w * 64 + __builtin_ctzll(bits);
        seen[w] = 0;
    }
}
