/*
 * The candidate array of an owner-driven search and its region questions.
 * The candidates lie in a grid; a disk around a point is scanned over the
 * cells that its square (widened by more than any rounding of the
 * distance) meets, and each candidate there is tested with the exact
 * distance.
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
#include "irtree.h"
#include "keyword_mask.h"
#include "node_relevance.h"
#include "point_grid.h"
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
    for (int i = 0; i < 2; i++)
        if (maxdist_mid_rounded_up(MBR[i]))
            c->mid[i].push_back(cand_rect_t{maxdist_mid(MBR[i]), {MBR[0], MBR[1]}});
}

/* The rectangles a tree search within the disk tests: those of the
 * children, leading to a query keyword, of every node whose rectangle meets
 * the disk. */
static void note_node_midpoints(cand_set_t* c, node_t* node_v, disk_t* disk_v)
{
    if (node_v->level == 0)
        return;
    unsigned int p_list = node_mask_bits(c->mk, node_v);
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

static void note_tree_midpoints(const IRTree_t* tree, cand_set_t* c, query_t* q)
{
    range* MBR = get_MBR_node(tree->root, tree->dim);
    note_midpoints(c, MBR);
    free(MBR);
    /* Disks inside the radius meet only rectangles that meet a disk a
     * little wider (distances round by far less than the widening). */
    float centre[2] = {q->loc_v->coord[0], q->loc_v->coord[1]};
    loc_t loc_v = {2, centre};
    disk_t disk_v = {&loc_v, c->radius * (1 + 1e3 * CAND_SLACK), NULL};
    note_node_midpoints(c, tree->root, &disk_v);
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

/* Appends the relevant objects below node_v within the disk, in walk order;
 * children are entered as the tree search enters them. */
static void collect(cand_set_t* c, node_t* node_v, disk_t* disk_v)
{
    if (node_v->level == 0) {
        for (int i = 0; i < node_v->num; i++) {
            obj_t* obj_v = (obj_t*)node_v->child[i];
            uint64_t mask = obj_mask(c->mk, obj_v);
            if (mask == 0)
                continue;
            cand_entry_t e;
            float p[2];
            cand_point(obj_v, p);
            e.x = p[0];
            e.y = p[1];
            e.dq = point_dist(e.x, e.y, c->qx, c->qy);
            if (e.dq > disk_v->radius)
                continue;
            e.mask = mask;
            e.pos = (int)c->ent.size();
            e.obj_v = obj_v;
            c->ent.push_back(e);
        }
        return;
    }
    unsigned int p_list = node_mask_bits(c->mk, node_v);
    for (int i = 0; i < node_v->num; i++)
        if (get_k_bit(p_list, i) && is_overlap(node_v->MBRs[i], disk_v))
            collect(c, (node_t*)node_v->child[i], disk_v);
}

/* Sorts the entries into a grid of about four per cell, rows of cells
 * ascending in the second coordinate, each row ascending in the first. */
static void grid_entries(cand_set_t* c)
{
    size_t n = c->ent.size();
    c->grid_n = std::max(1, std::min(1024, (int)sqrt((double)n / 4)));
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (const cand_entry_t& e : c->ent) {
        lo[0] = std::min(lo[0], e.x), hi[0] = std::max(hi[0], e.x);
        lo[1] = std::min(lo[1], e.y), hi[1] = std::max(hi[1], e.y);
    }
    for (int i = 0; i < 2; i++) {
        c->from[i] = n == 0 ? 0 : lo[i];
        c->width[i] = n == 0 || hi[i] <= lo[i] ? 1 : ((double)hi[i] - (double)lo[i]) / c->grid_n;
    }
    int g = c->grid_n;
    std::vector<int> cell(n);
    for (size_t i = 0; i < n; i++)
        cell[i] = grid_cell_of(c->ent[i].y, c->from[1], c->width[1], g) * g +
                  grid_cell_of(c->ent[i].x, c->from[0], c->width[0], g);
    std::vector<int> slot_item;
    grid_bucket(cell, g * g, c->cell_start, slot_item);
    std::vector<cand_entry_t> sorted(n);
    for (size_t k = 0; k < n; k++)
        sorted[k] = c->ent[slot_item[k]];
    c->ent.swap(sorted);
}

/* Calls f on every candidate that may lie within d of p. */
template <typename F> static void for_near(const cand_set_t* c, const float* p, double d, F f)
{
    double w = widened(d) + 1e-30;
    int g = c->grid_n;
    int x_lo = grid_cell_of((double)p[0] - w, c->from[0], c->width[0], g);
    int x_hi = grid_cell_of((double)p[0] + w, c->from[0], c->width[0], g);
    int y_lo = grid_cell_of((double)p[1] - w, c->from[1], c->width[1], g);
    int y_hi = grid_cell_of((double)p[1] + w, c->from[1], c->width[1], g);
    for (int y = y_lo; y <= y_hi; y++)
        for (int i = c->cell_start[y * g + x_lo]; i < c->cell_start[y * g + x_hi + 1]; i++)
            f(c->ent[i]);
}

cand_set_t* cand_collect(const IRTree_t* tree, query_t* q, double radius)
{
    if (tree->dim != 2 || !mask_use_query(q))
        return NULL;
    cand_set_t* c = new cand_set_t;
    c->radius = radius;
    c->mk = q->masks;
    c->full = mask_key_n(c->mk) == 64 ? ~(uint64_t)0 : (((uint64_t)1 << mask_key_n(c->mk)) - 1);
    c->qx = q->loc_v->coord[0];
    c->qy = q->loc_v->coord[1];
    float centre[2] = {c->qx, c->qy};
    loc_t loc_v = {2, centre};
    disk_t disk_v = {&loc_v, radius, NULL};
    collect(c, tree->root, &disk_v);
    for (const cand_entry_t& e : c->ent)
        c->dq_sorted.push_back(e.dq);
    std::sort(c->dq_sorted.begin(), c->dq_sorted.end());
    grid_entries(c);
    note_tree_midpoints(tree, c, q);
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

void cand_lens(const cand_set_t* c, const float* a, const float* b, lens_memo_t* m)
{
    double d = sqrt(cand_point_sq(a, b));
    int key_n = mask_key_n(c->mk);
    double least[64];
    for (int i = 0; i < key_n; i++)
        least[i] = INFINITY;
    long around = 0;
    for_near(c, a, d, [&](const cand_entry_t& e) {
        float p[2] = {e.x, e.y};
        if (cand_root_exceeds(cand_point_sq(p, a), d))
            return;
        around++;
        if (cand_root_exceeds(cand_point_sq(p, b), d))
            return;
        for (uint64_t bits = e.mask; bits != 0; bits &= bits - 1) {
            int k = __builtin_ctzll(bits);
            least[k] = std::min(least[k], e.dq);
        }
    });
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

obj_set_t* cand_region(mem_count_t* mem, const cand_set_t* c, const float* a, const float* b, double r_1, double r_2, long found)
{
    std::vector<std::pair<int, obj_t*>> kept;
    for_near(c, a, r_2, [&](const cand_entry_t& e) {
        if (e.dq <= r_1 && point_dist(e.x, e.y, a[0], a[1]) <= r_2 && point_dist(e.x, e.y, b[0], b[1]) <= r_2)
            kept.push_back(std::make_pair(e.pos, e.obj_v));
    });
    std::sort(kept.begin(), kept.end());
    obj_set_t* obj_set_v = alloc_obj_set(mem);
    /* The tree search adds one entry per object found, front first, and
     * its filters give back each dropped entry. */
    long dropped = found - (long)kept.size();
    mem_add_n(mem, SIZE_OBJ_NODE, dropped);
    for (const std::pair<int, obj_t*>& k : kept)
        add_obj_set_entry(k.second, obj_set_v);
    mem_sub_n(mem, SIZE_OBJ_NODE, dropped);
    return obj_set_v;
}
