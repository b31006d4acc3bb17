/*
 * The candidate array of an owner-driven search and its region questions.
 * A disk around a point is scanned over the slab of candidates whose first
 * coordinate lies within the radius (widened by more than any rounding of
 * the distance), and each candidate in the slab is then tested with the
 * exact distance.
 *
 * The tree search takes a whole subtree once calc_maxDist puts its rectangle
 * inside the disk.  That distance picks per dimension the end farther from
 * the centre by comparing with the rounded midpoint, so it may pick the
 * nearer end when the centre's coordinate is that midpoint and the midpoint
 * rounded up; otherwise every point of the rectangle is at most that far,
 * and the search finds exactly the objects within the radius.  The
 * candidates keep those midpoints of the rectangles near the query location
 * that the search may test, and a disk around a centre on one of them is
 * left to the tree search.
 */
#include "triple_cand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bit_operator.h"
#include "geometry.h"
#include "globals.h"
#include "irtree.h"
#include "keyword_mask.h"
#include "node_relevance.h"
#include "records.h"

/* The geometry's distance between two planar points: float differences,
 * squared and summed in double.  For an object's point rectangle this is
 * calc_dist_obj and calc_minDist bit for bit. */
static inline double point_dist(float ax, float ay, float bx, float by)
{
    float a[2] = {ax, ay}, b[2] = {bx, by};
    return sqrt(cand_point_sq(a, b));
}

/* Relative slack above every rounding of a computed distance (float
 * differences round by at most 2^-24 each). */
#define CAND_SLACK 1e-6

static double widened(double r) { return r * (1 + CAND_SLACK); }

void cand_point(obj_t* obj_v, float* p)
{
    p[0] = obj_v->MBR[0].min;
    p[1] = obj_v->MBR[1].min;
}

/* Notes the rectangle under each of its extents whose midpoint rounded up. */
static void note_midpoints(cand_set_t* c, range* MBR)
{
    for (int i = 0; i < 2; i++) {
        float mid = (float)((MBR[i].min + MBR[i].max) / 2);
        if ((double)mid > ((double)MBR[i].min + (double)MBR[i].max) / 2)
            c->mid[i].push_back(cand_rect_t{mid, {MBR[0], MBR[1]}});
    }
}

/* The rectangles a tree search within the disk tests: those of the
 * children, leading to a query keyword, of every node whose rectangle meets
 * the disk. */
static void note_node_midpoints(cand_set_t* c, node_t* node_v, disk_t* disk_v)
{
    if (node_v->level == 0)
        return;
    unsigned int p_list = node_mask_bits(node_v);
    for (int i = 0; i < node_v->num; i++) {
        if (!get_k_bit(p_list, i))
            continue;
        range* MBR = node_v->MBRs[i];
        if (!is_overlap(MBR, disk_v))
            continue;
        note_midpoints(c, MBR);
        note_node_midpoints(c, (node_t*)node_v->child[i], disk_v);
    }
}

static void note_tree_midpoints(cand_set_t* c, query_t* q)
{
    range* MBR = get_MBR_node(IRTree_v.root, IRTree_v.dim);
    note_midpoints(c, MBR);
    free(MBR);
    /* Disks inside the radius meet only rectangles that meet a disk a
     * little wider (distances round by far less than the widening). */
    float centre[2] = {q->loc_v->coord[0], q->loc_v->coord[1]};
    loc_t loc_v = {2, centre};
    disk_t disk_v = {&loc_v, c->radius * (1 + 1e3 * CAND_SLACK)};
    note_node_midpoints(c, IRTree_v.root, &disk_v);
    for (int i = 0; i < 2; i++)
        std::sort(c->mid[i].begin(), c->mid[i].end(),
                  [](const cand_rect_t& u, const cand_rect_t& v) { return u.mid < v.mid; });
}

/* The rectangle passes calc_maxDist's test at radius r around p while its
 * far corner lies beyond r. */
static bool misjudged(const cand_rect_t& m, const float* p, double r)
{
    float centre[2] = {p[0], p[1]};
    loc_t loc_v = {2, centre};
    range rect[2] = {m.rect[0], m.rect[1]};
    if (calc_maxDist(rect, &loc_v) > r)
        return false;
    float far[2];
    for (int i = 0; i < 2; i++)
        far[i] = (double)p[i] - (double)rect[i].min > (double)rect[i].max - (double)p[i] ? rect[i].min : rect[i].max;
    return point_dist(far[0], far[1], p[0], p[1]) > r;
}

bool cand_clean_centre(const cand_set_t* c, const float* p, double r)
{
    for (int i = 0; i < 2; i++) {
        std::vector<cand_rect_t>::const_iterator it =
            std::lower_bound(c->mid[i].begin(), c->mid[i].end(), p[i],
                             [](const cand_rect_t& m, float v) { return m.mid < v; });
        for (; it != c->mid[i].end() && it->mid == p[i]; ++it)
            if (misjudged(*it, p, r))
                return false;
    }
    return true;
}

cand_set_t* cand_from_region(obj_set_t* R, query_t* q, double radius)
{
    if (IRTree_v.dim != 2 || !mask_use_query(q))
        return NULL;
    cand_set_t* c = new cand_set_t;
    c->radius = radius;
    c->full = mask_key_n() == 64 ? ~(uint64_t)0 : (((uint64_t)1 << mask_key_n()) - 1);
    c->qx = q->loc_v->coord[0];
    c->qy = q->loc_v->coord[1];
    /* R lists the walk's objects last found first. */
    int pos = R->obj_n;
    for (obj_node_t* e = R->head->next; e != NULL; e = e->next) {
        cand_entry_t ce;
        float p[2];
        cand_point(e->obj_v, p);
        ce.x = p[0];
        ce.y = p[1];
        ce.dq = point_dist(ce.x, ce.y, c->qx, c->qy);
        ce.mask = obj_mask(e->obj_v);
        ce.pos = --pos;
        ce.obj_v = e->obj_v;
        c->by_x.push_back(ce);
        c->dq_sorted.push_back(ce.dq);
    }
    std::sort(c->by_x.begin(), c->by_x.end(),
              [](const cand_entry_t& u, const cand_entry_t& v) { return u.x < v.x || (u.x == v.x && u.pos < v.pos); });
    std::sort(c->dq_sorted.begin(), c->dq_sorted.end());
    note_tree_midpoints(c, q);
    return c;
}

void release_cand(cand_set_t* c) { delete c; }

long cand_count_near_query(const cand_set_t* c, double r)
{
    float q_p[2] = {c->qx, c->qy};
    if (r > c->radius || !cand_clean_centre(c, q_p, r))
        return -1;
    return std::upper_bound(c->dq_sorted.begin(), c->dq_sorted.end(), r) - c->dq_sorted.begin();
}

/* The candidates whose first coordinate may lie within d of x. */
static void slab(const cand_set_t* c, float x, double d, size_t& lo, size_t& hi)
{
    double w = widened(d) + 1e-30;
    double from = (double)x - w, to = (double)x + w;
    lo = std::lower_bound(c->by_x.begin(), c->by_x.end(), from,
                          [](const cand_entry_t& e, double v) { return (double)e.x < v; }) - c->by_x.begin();
    hi = std::upper_bound(c->by_x.begin(), c->by_x.end(), to,
                          [](double v, const cand_entry_t& e) { return v < (double)e.x; }) - c->by_x.begin();
}

void cand_lens(const cand_set_t* c, const float* a, const float* b, lens_memo_t* m)
{
    double d = sqrt(cand_point_sq(a, b));
    int key_n = mask_key_n();
    double least[64];
    for (int i = 0; i < key_n; i++)
        least[i] = INFINITY;
    long around = 0;
    size_t lo, hi;
    slab(c, a[0], d, lo, hi);
    for (size_t i = lo; i < hi; i++) {
        const cand_entry_t& e = c->by_x[i];
        float p[2] = {e.x, e.y};
        if (cand_root_exceeds(cand_point_sq(p, a), d))
            continue;
        around++;
        if (cand_root_exceeds(cand_point_sq(p, b), d))
            continue;
        for (uint64_t bits = e.mask; bits != 0; bits &= bits - 1) {
            int k = __builtin_ctzll(bits);
            least[k] = std::min(least[k], e.dq);
        }
    }
    double cover = 0;
    for (int i = 0; i < key_n; i++)
        cover = std::max(cover, least[i]);
    double a_q = point_dist(a[0], a[1], c->qx, c->qy);
    m->known = true;
    m->d = d;
    m->cover_r = cover;
    m->around_n = around;
    m->a_clean = cand_clean_centre(c, a, d);
    m->around_exact = m->a_clean && widened(widened(a_q + d)) < c->radius;
}

bool cand_lens_misses(const cand_set_t* c, const lens_memo_t* m, double r)
{
    return r <= c->radius && m->cover_r > r;
}

obj_set_t* cand_region(const cand_set_t* c, const float* a, const float* b, double r_1, double r_2, long found)
{
    std::vector<std::pair<int, obj_t*>> kept;
    size_t lo, hi;
    slab(c, a[0], r_2, lo, hi);
    for (size_t i = lo; i < hi; i++) {
        const cand_entry_t& e = c->by_x[i];
        if (e.dq <= r_1 && point_dist(e.x, e.y, a[0], a[1]) <= r_2 && point_dist(e.x, e.y, b[0], b[1]) <= r_2)
            kept.push_back(std::make_pair(e.pos, e.obj_v));
    }
    std::sort(kept.begin(), kept.end());
    obj_set_t* obj_set_v = alloc_obj_set();
    /* The tree search adds one entry per object found, front first, and
     * its filters give back each dropped entry. */
    long dropped = found - (long)kept.size();
    mem_add_n(SIZE_OBJ_NODE, dropped);
    for (const std::pair<int, obj_t*>& k : kept)
        add_obj_set_entry(k.second, obj_set_v);
    mem_sub_n(SIZE_OBJ_NODE, dropped);
    return obj_set_v;
}
