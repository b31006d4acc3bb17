/*
 * Quadratic split of a full node with one more entry: the 33 candidates are
 * the node's 32 entries (positions 0..31) and the new entry (position -1).
 * One half always receives 13 entries and the other 20.  Leaf halves share
 * the objects' rectangles; inner halves take copies of the old node's, whose
 * counts they inherit.  SplitNode releases the old node record,
 * split_entries leaves it to the caller.
 */
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "alloc.h"
#include "irtree.h"

static const int SPLIT_MIN = M - m + 1; /* 13: size at which a half is closed */
static const int NEW_ENTRY = -1;        /* position of the new entry */

/* The candidates of one split and the covering rectangles of both halves. */
typedef struct split_set {
    node_t* pnode;       /* the full node */
    void* obj;           /* the new entry */
    range* obj_MBR;      /* the new entry's rectangle */
    bool done[M];        /* positions already assigned */
    bool rTag;           /* new entry already assigned */
    range* cover[2];     /* covering rectangles of node_1 and node_2 */
    double joined[2][M + 1]; /* area of cover[c] joined with candidate i, at [c][i + 1] */
    bool joined_stale[2];    /* cover[c] has grown since joined[c] was computed */
    split_map_t* map;    /* where each candidate went */
} split_set_t;

static range* cand_MBR(split_set_t* s, int i)
{
    return i == NEW_ENTRY ? s->obj_MBR : s->pnode->MBRs[i];
}

static double rect_area(const range* r, int dim)
{
    double area = 1.0;
    for (int j = 0; j < dim; j++)
        area *= (double)(r[j].max - r[j].min);
    return area;
}

static double union_area(const range* a, const range* b, int dim)
{
    double area = 1.0;
    for (int j = 0; j < dim; j++) {
        float lo = a[j].min < b[j].min ? a[j].min : b[j].min;
        float hi = a[j].max > b[j].max ? a[j].max : b[j].max;
        area *= (double)(hi - lo);
    }
    return area;
}

/* The joined area of every pair of candidates, in both orders. */
static inline void join_pairs(split_set_t* s, double joined[M + 1][M + 1], int dim)
{
    for (int i = NEW_ENTRY; i < M; i++)
        for (int j = i + 1; j < M; j++)
            joined[i + 1][j + 1] = joined[j + 1][i + 1] = union_area(cand_MBR(s, i), cand_MBR(s, j), dim);
}

/* The pair wasting the most area: the first seed g1 goes to node_2, the second
 * g2 to node_1.  The joined area of a pair is the same number in either
 * order, so it is computed once for both. */
static void PickSeeds(split_set_t* s, int& g1, int& g2)
{
    bool found = false;
    double d_best = 0;
    g1 = NEW_ENTRY;
    g2 = 0;
    int dim = s->pnode->dim;
    double area[M + 1]; /* candidate i's area at area[i + 1], computed once */
    for (int i = NEW_ENTRY; i < M; i++)
        area[i + 1] = rect_area(cand_MBR(s, i), dim);
    double joined[M + 1][M + 1]; /* candidates i and j joined, at [i + 1][j + 1] */
    /* Planar trees, the usual ones, get a copy with the dimension fixed,
     * whose inner loops the compiler unrolls. */
    if (dim == 2)
        join_pairs(s, joined, 2);
    else
        join_pairs(s, joined, dim);
    for (int i = NEW_ENTRY; i < M; i++) {
        double a_i = area[i + 1];
        for (int j = 0; j < M; j++) {
            if (j == i)
                continue;
            double d = joined[i + 1][j + 1] - a_i - area[j + 1];
            /* Strictly greater: the first pair met keeps a tie. */
            if (!found || d > d_best) {
                found = true;
                d_best = d;
                g1 = i;
                g2 = j;
            }
        }
    }
}

/* Widens cover to take in r; true when it changed. */
static bool widen_cover(range* cover, const range* r, int dim)
{
    bool changed = false;
    for (int j = 0; j < dim; j++) {
        if (r[j].min < cover[j].min) {
            cover[j].min = r[j].min;
            changed = true;
        }
        if (r[j].max > cover[j].max) {
            cover[j].max = r[j].max;
            changed = true;
        }
    }
    return changed;
}

static void assign_cand(split_set_t* s, node_t* node_c, int c, int i)
{
    range* r = cand_MBR(s, i);
    s->map->half[i + 1] = c;
    s->map->pos[i + 1] = node_c->num;
    if (i == NEW_ENTRY) {
        AssignEntry(s->pnode, node_c, s->obj, r);
        s->rTag = true;
    } else {
        AssignEntry(s->pnode, node_c, s->pnode->child[i], r);
        s->done[i] = true;
    }
    /* A cover that took the candidate in unchanged keeps its joined areas. */
    if (widen_cover(s->cover[c], r, s->pnode->dim))
        s->joined_stale[c] = true;
}

/* The area of half c's covering rectangle joined with each unassigned
 * candidate. */
static inline void join_cover(split_set_t* s, int c, int dim)
{
    for (int i = NEW_ENTRY; i < M; i++)
        if (!(i == NEW_ENTRY ? s->rTag : s->done[i]))
            s->joined[c][i + 1] = union_area(s->cover[c], cand_MBR(s, i), dim);
}

/* The areas of each half's covering rectangle joined with each unassigned
 * candidate, computed again only for a half that has grown since (planar
 * trees with the dimension fixed, as join_pairs). */
static void update_joined(split_set_t* s)
{
    for (int c = 0; c < 2; c++) {
        if (!s->joined_stale[c])
            continue;
        if (s->pnode->dim == 2)
            join_cover(s, c, 2);
        else
            join_cover(s, c, s->pnode->dim);
        s->joined_stale[c] = false;
    }
}

/* The unassigned candidate with the greatest preference for one half, and
 * that half (0: node_1, 1: node_2). */
static void PickNext(split_set_t* s, node_t* halves[2], int& pick, int& c)
{
    bool found = false;
    double diff_best = 0, diff_pick = 0;
    pick = NEW_ENTRY;
    double cover_area[2] = {rect_area(s->cover[0], s->pnode->dim), rect_area(s->cover[1], s->pnode->dim)};
    update_joined(s);
    for (int i = NEW_ENTRY; i < M; i++) {
        if (i == NEW_ENTRY ? s->rTag : s->done[i])
            continue;
        /* Each half's area increase if the candidate joined it: identical to
         * GetIncArea on the half, computed from its kept covering rectangle. */
        double diff = (s->joined[1][i + 1] - cover_area[1]) - (s->joined[0][i + 1] - cover_area[0]);
        /* Strictly greater: the first candidate keeps a tie. */
        if (!found || fabs(diff) > diff_best) {
            found = true;
            diff_best = fabs(diff);
            diff_pick = diff;
            pick = i;
        }
    }
    if (diff_pick > 0) {
        c = 0;
    } else if (diff_pick < 0) {
        c = 1;
    } else {
        double a1 = GetArea(halves[0]), a2 = GetArea(halves[1]);
        if (a1 != a2)
            c = a1 < a2 ? 0 : 1;
        else
            c = halves[0]->num <= halves[1]->num ? 0 : 1;
    }
}

/* Every unassigned candidate goes to half c: the new entry first, then the
 * remaining positions in ascending order. */
static void assign_rest(split_set_t* s, node_t* node_c, int c)
{
    if (!s->rTag)
        assign_cand(s, node_c, c, NEW_ENTRY);
    for (int i = 0; i < M; i++)
        if (!s->done[i])
            assign_cand(s, node_c, c, i);
}

static void distribute(split_set_t* s, node_t* halves[2])
{
    for (;;) {
        if (halves[0]->num + halves[1]->num == M + 1)
            return;
        if (halves[0]->num == SPLIT_MIN) {
            assign_rest(s, halves[1], 1);
            return;
        }
        if (halves[1]->num == SPLIT_MIN) {
            assign_rest(s, halves[0], 0);
            return;
        }
        int pick, c;
        PickNext(s, halves, pick, c);
        assign_cand(s, halves[c], c, pick);
    }
}

void AssignEntry(node_t* pnode, node_t* node_c, void* obj, range* MBR)
{
    int k = node_c->num;
    assert(k < M);
    node_c->child[k] = obj;
    if (pnode->level == 0) {
        node_c->MBRs[k] = MBR;
    } else {
        move_entry_MBR(node_c, k, MBR);
        node_t* child = (node_t*)obj;
        child->parent = node_c;
        child->loc = k;
    }
    node_c->num++;
}

void split_entries(IRTree_t* tree, node_t* pnode, void* obj, node_t*& node_1, node_t*& node_2, split_map_t* map)
{
    CreateLevelNode(tree, node_1, pnode->level);
    CreateLevelNode(tree, node_2, pnode->level);

    split_set_t s;
    s.pnode = pnode;
    s.obj = obj;
    s.map = map;
    if (pnode->level == 0) {
        s.obj_MBR = ((obj_t*)obj)->MBR;
    } else {
        /* The full node's spare position holds the new entry's rectangle
         * until the halves take copies. */
        s.obj_MBR = new_entry_MBR(tree, pnode, M);
        calc_MBR((node_t*)obj, s.obj_MBR);
    }
    for (int i = 0; i < M; i++)
        s.done[i] = false;
    s.rTag = false;
    s.joined_stale[0] = s.joined_stale[1] = true;
    for (int c = 0; c < 2; c++) {
        s.cover[c] = (range*)alloc_zeroed(pnode->dim, sizeof(range));
        for (int j = 0; j < pnode->dim; j++) {
            s.cover[c][j].min = FLT_MAX;
            s.cover[c][j].max = -FLT_MAX;
        }
    }

    /* A leaf's rectangles are its objects' locations, scattered: their
     * loads overlap when started together. */
    if (pnode->level == 0)
        for (int i = 0; i < pnode->num; i++)
            __builtin_prefetch(pnode->MBRs[i]);
    node_t* halves[2] = {node_1, node_2};
    int g1, g2;
    PickSeeds(&s, g1, g2);
    assign_cand(&s, node_2, 1, g1);
    assign_cand(&s, node_1, 0, g2);
    distribute(&s, halves);

    free(s.cover[0]);
    free(s.cover[1]);
    /* The halves hold every rectangle pnode was charged for, the new
     * entry's included, and take the charge over with them. */
    long each = (long)pnode->dim * SIZE_RANGE;
    node_1->rects_charged = std::min(pnode->rects_charged, node_1->num * each);
    node_2->rects_charged = pnode->rects_charged - node_1->rects_charged;
    pnode->rects_charged = 0;
    assert((node_1->num == SPLIT_MIN && node_2->num == m) || (node_1->num == m && node_2->num == SPLIT_MIN));
    node_1->parent = pnode->parent;
    node_1->loc = pnode->loc;
    node_1->seq = pnode->seq;
}

void SplitNode(IRTree_t* tree, node_t*& pnode, node_t*& node_2, void* obj)
{
    node_t* node_1;
    split_map_t map;
    split_entries(tree, pnode, obj, node_1, node_2, &map);
    ReleaseNode(tree, pnode, RELEASE_NODE_ONLY);
    pnode = node_1;
}
