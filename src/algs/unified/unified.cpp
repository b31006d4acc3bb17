/*
 * Entry of the unified algorithms and the exact search over diameter pairs:
 * from the nearest-neighbour answer and the one-object answers, every
 * candidate pair is filtered cheapest test first, and admitted pairs go to
 * the pair loop in ascending bound until the bound reaches the best cost.
 * Every filter is a lower bound on the cost of an answer holding the pair
 * as its diameter, so no cheaper answer is cut.  The candidates' per-entry
 * keyword sets are owned here and released before returning.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "alloc.h"
#include "b_heap.h"
#include "cost.h"
#include "geometry.h"
#include "index.h"
#include "keyword_set.h"
#include "query_limit.h"
#include "range_query.h"
#include "records.h"
#include "unified.h"
#include "unified_retrieval.h"

#define PAIR_HEAP_SIZE 10000 /* initial capacity of the pair heap; it grows as needed */

obj_set_t* Unified_Approach(mem_count_t* mem, const IRTree_t* tree, query_t* q, int s_tag, int measure,
                            const key_freq_t* key_freq)
{
    if (s_tag == UNIFIED_EXACT)
        return Unified_E(mem, tree, q, measure, key_freq, INFINITY);
    return Unified_A(mem, tree, q, measure, INFINITY);
}

/* The candidates of one query as arrays, for the quadratic pair scan. */
typedef struct candidates {
    int n;           /* number of candidates */
    obj_node_t** e;  /* the entries of R, in R's order */
    double* d_q;     /* each candidate's distance to the query location */
} candidates_t;

/* Everything the pair scan reads. */
typedef struct pair_scan {
    int measure;          /* cost measure */
    int dim;               /* dimensions of the tree */
    double LB;             /* largest nearest-neighbour distance */
    double curCost;        /* cost of the nearest-neighbour answer */
    obj_set_t* obj_set_inf;/* candidates holding the rarest query keyword */
    query_limit_t* limit;  /* the query's limits */
} pair_scan_t;

/* Gives every entry of R the query keywords its object holds (query order). */
static void attach_query_keywords(obj_set_t* R, query_t* q)
{
    for (obj_node_t* e = R->head->next; e != NULL; e = e->next)
        e->psi_v = key_intersection(R->mem, q->psi_v->k_head, e->obj_v->k_head);
}

static void release_query_keywords(obj_set_t* R)
{
    for (obj_node_t* e = R->head->next; e != NULL; e = e->next) {
        release_psi(e->psi_v);
        e->psi_v = NULL;
    }
}

/* The objects of R holding key, each pushed at the front. */
static obj_set_t* holders_of(kw_masks_t* mk, obj_set_t* R, double key)
{
    obj_set_t* holders = alloc_obj_set(R->mem);
    for (obj_node_t* e = R->head->next; e != NULL; e = e->next)
        if (has_key_obj(mk, e->obj_v, key))
            add_obj_set_entry(e->obj_v, holders);
    return holders;
}

/* An object holding every query keyword is an answer by itself, at its
 * distance under every measure. */
static void try_single_objects(int measure, obj_set_t* R, query_t* q, obj_set_t*& curSet,
                               double& curCost)
{
    for (obj_node_t* e = R->head->next; e != NULL; e = e->next) {
        if (e->psi_v->key_n < q->psi_v->key_n)
            continue;
        obj_set_t* S = alloc_obj_set(R->mem);
        add_obj_set_entry(e->obj_v, S);
        keep_cheaper_obj_set(S, comp_cost(measure, S, q), curSet, curCost);
    }
}

static candidates_t make_candidates(obj_set_t* R, query_t* q)
{
    candidates_t c;
    c.n = R->obj_n;
    c.e = (obj_node_t**)alloc_zeroed(c.n, sizeof(obj_node_t*));
    c.d_q = (double*)alloc_zeroed(c.n, sizeof(double));
    int i = 0;
    for (obj_node_t* e = R->head->next; e != NULL; e = e->next, i++) {
        c.e[i] = e;
        c.d_q[i] = dist_obj_query(e->obj_v, q);
    }
    return c;
}

static void release_candidates(candidates_t* c)
{
    free(c->e);
    free(c->d_q);
}

/* The pair cannot be the diameter of an answer that loses a member when
 * either is dropped: one member's query keywords contain the other's.
 * Under measures 5 and 6 a member holding only keywords of the other still
 * counts when it is strictly nearer (it lowers the closest distance). */
static bool pair_is_redundant(int measure, const obj_node_t* e1, double d_o1_q,
                              const obj_node_t* e2, double d_o2_q)
{
    int cnt = number_intersection(e1->psi_v->k_head, e2->psi_v->k_head);
    bool o1_in_o2 = cnt == e1->psi_v->key_n;
    bool o2_in_o1 = cnt == e2->psi_v->key_n;
    if (!measure_uses_closest(measure))
        return o1_in_o2 || o2_in_o1;
    return (o1_in_o2 && d_o1_q >= d_o2_q) || (o2_in_o1 && d_o2_q >= d_o1_q);
}

/* Some holder of the rarest keyword lies within d of both pair members. */
static bool has_inf_holder_between(obj_set_t* obj_set_inf, obj_t* o1, obj_t* o2, double d, int dim)
{
    for (obj_node_t* e = obj_set_inf->head->next; e != NULL; e = e->next)
        if (calc_dist_obj(e->obj_v, o1, dim) <= d && calc_dist_obj(e->obj_v, o2, dim) <= d)
            return true;
    return false;
}

/* A bound x drawn from the triangle inequality, lowered by what rounding
 * can add to it. */
static double below_rounding(double x) { return x - rounding_slack(x); }

/* The pair's lower bound under the measure, and whether it may be queued.
 * Every answer holds a member at least LB away and within d_o1_o2 of both
 * pair members, hence d_o1_o2 >= LB - dmin (equality: co-located members,
 * or a member in line with the pair and the query location).  Under
 * measures 5 to 7 the far distances bound the cost through the closest
 * member or the query location, so they are lowered by the rounding. */
static bool admit_pair(const pair_scan_t* ps, double d_o1_q, double d_o2_q, double d_o1_o2,
                       double& key)
{
    double dmax = std::max(d_o1_q, d_o2_q);
    double dmin = std::min(d_o1_q, d_o2_q);
    double LB = ps->LB;
    double curCost = ps->curCost;
    bool reach = d_o1_o2 >= LB - dmin - rounding_slack(LB);
    bool ok;
    switch (ps->measure) {
    case MEASURE_MAXMAX:
        key = std::max(dmax, LB) + d_o1_o2;
        ok = curCost - LB > d_o1_o2 && reach;
        break;
    case MEASURE_MAXMAX2:
        key = std::max(d_o1_o2, std::max(dmax, LB));
        ok = curCost > d_o1_o2 && reach;
        break;
    case MEASURE_SUM:
        key = d_o1_q + d_o2_q;
        /* A sum holds the nearer member and one at least LB away. */
        ok = curCost - LB > dmin && reach;
        break;
    case MEASURE_MINMAX:
        key = std::max(below_rounding(std::max(dmax, LB)), d_o1_o2);
        ok = curCost > d_o1_o2 && reach;
        break;
    case MEASURE_MINMAX2:
        key = std::max(d_o1_o2, dmax - d_o1_o2 - rounding_slack(dmax));
        ok = curCost > d_o1_o2 && reach;
        break;
    default: /* MEASURE_SUMMAX */
        key = d_o1_o2 + d_o1_q + d_o2_q;
        ok = curCost > below_rounding(2 * d_o1_o2) && curCost - LB > d_o1_o2 && reach;
        break;
    }
    return ok && curCost > key;
}

/* Queues every admitted pair (o1 before o2 in R's order) in U; returns the
 * largest distance from the query location to a point within the pair's
 * distance of the nearer member of a queued pair, up to rounding. */
static double scan_pairs(const pair_scan_t* ps, const candidates_t* c, b_heap_t*& U)
{
    double reach = 0;
    int rear = 1;
    for (int i = 0; i + 1 < c->n; i++) {
        /* Candidate i is tested against every later one. */
        if (query_limit_reached_after(ps->limit, 1 + (c->n - i) / QUERY_LIMIT_OPS_PER_STEP))
            break;
        obj_node_t* e1 = c->e[i];
        double d_o1_q = c->d_q[i];
        for (int j = i + 1; j < c->n; j++) {
            obj_node_t* e2 = c->e[j];
            double d_o2_q = c->d_q[j];
            if (pair_is_redundant(ps->measure, e1, d_o1_q, e2, d_o2_q))
                continue;
            double d_o1_o2 = calc_dist_obj(e1->obj_v, e2->obj_v, ps->dim);
            if (ps->LB > std::min(d_o1_q, d_o2_q) + d_o1_o2 + rounding_slack(ps->LB))
                continue;
            if (!has_inf_holder_between(ps->obj_set_inf, e1->obj_v, e2->obj_v, d_o1_o2, ps->dim))
                continue;
            double key;
            if (!admit_pair(ps, d_o1_q, d_o2_q, d_o1_o2, key))
                continue;
            h_obj_t* h = &U->obj_arr[rear];
            h->element = e1->obj_v;
            h->element2 = e2->obj_v;
            h->e_tag = 2;
            h->key = key;
            b_h_insert(U, rear);
            rear++;
            reach = std::max(reach, std::min(d_o1_q, d_o2_q) + d_o1_o2);
        }
    }
    return reach * (1 + 1e-5);
}

/* The pool of the pair loop, built once the loop has walked the tree for
 * due pairs: a query with few pairs never pays for it. */
typedef struct lazy_pool {
    mem_count_t* mem;     /* the counter the search charges */
    const IRTree_t* tree; /* the tree searched */
    query_t* q;
    double radius; /* pool_build's radius: holds every queued pair's disks */
    long walks;    /* pairs handled so far */
    long due;      /* pairs after which the pool is built */
    bool built;
    pair_pool_t pool;
    pair_scratch_t scratch; /* the pair loop's working lists */
} lazy_pool_t;

#define POOL_DUE_PAIRS 64

static const pair_pool_t* next_pair_pool(lazy_pool_t* lp)
{
    if (!lp->built && ++lp->walks > lp->due) {
        pool_build(&lp->pool, lp->tree, lp->q, lp->radius);
        lp->built = true;
    }
    return lp->built ? &lp->pool : NULL;
}

/* Pairs in ascending bound; the first bound at or above curCost ends it,
 * and so does a query limit. */
static void process_pairs(int measure, query_t* q, double LB, b_heap_t* U, lazy_pool_t* lp,
                          obj_set_t*& curSet, double& curCost)
{
    while (!b_h_is_empty(U) && !query_limit_reached(q->limit)) {
        int top = b_h_get_top(U);
        if (U->obj_arr[top].key >= curCost)
            break;
        obj_t* obj_v = (obj_t*)U->obj_arr[top].element;
        obj_t* obj_v2 = (obj_t*)U->obj_arr[top].element2;
        obj_set_t* S = alloc_obj_set(lp->mem);
        add_obj_set_entry(obj_v, S);
        add_obj_set_entry(obj_v2, S);
        if (is_covered_obj_set(S, q)) {
            /* A covering pair at exactly curCost does not replace it. */
            keep_cheaper_obj_set(S, comp_cost(measure, S, q), curSet, curCost);
            if (measure_uses_closest(measure))
                JoinNearerMember(lp->mem, lp->tree, measure, q, obj_v, obj_v2, curSet, curCost, next_pair_pool(lp));
            continue;
        }
        release_obj_set(S);
        LoopObjPair(lp->mem, lp->tree, measure, q, obj_v, obj_v2, LB, curSet, curCost, &lp->scratch, next_pair_pool(lp));
    }
}

obj_set_t* Unified_E(mem_count_t* mem, const IRTree_t* tree, query_t* q, int measure, const key_freq_t* key_freq,
                     double cost_c_global)
{
    double LB = 0, curCost = 0;
    obj_set_t* curSet = comp_bounds(mem, tree, measure, q, LB, curCost);
    if (curSet == NULL)
        return NULL;
    /* The answer is returned without repeats, so it is costed without them. */
    remove_identical_obj(curSet);
    /* Under the farthest distance alone the nearest holders are optimal. */
    if (measure == MEASURE_MAX)
        return curSet;
    /* max(sum, diameter) is the sum: a member is never farther from another
     * than both are from the query location together. */
    if (measure == MEASURE_SUMMAX2)
        measure = MEASURE_SUM;
    curCost = std::min(comp_cost(measure, curSet, q), cost_c_global);

    disk_t* disk_u = const_disk(mem, q->loc_v, answer_radius(measure, curCost));
    obj_set_t* R =
        measure == MEASURE_SUM ? range_query_dominant(mem, tree, disk_u, q) : range_query(mem, tree, disk_u, q);
    obj_set_t* obj_set_inf = NULL;
    if (R->obj_n > 0) {
        b_heap_t* U = alloc_b_heap(mem, PAIR_HEAP_SIZE);
        double t_inf = findMostInfreqKey(q->psi_v, key_freq);
        obj_set_inf = holders_of(q->masks, R, t_inf);
        attach_query_keywords(R, q);
        try_single_objects(measure, R, q, curSet, curCost);
        pair_scan_t ps = {measure, tree->dim, LB, curCost, obj_set_inf, q->limit};
        candidates_t c = make_candidates(R, q);
        lazy_pool_t lp = {mem, tree, q, scan_pairs(&ps, &c, U), 0, POOL_DUE_PAIRS, false, pair_pool_t(), pair_scratch_t()};
        release_candidates(&c);
        process_pairs(measure, q, LB, U, &lp, curSet, curCost);
        release_b_heap(U);
        release_query_keywords(R);
    }
    remove_identical_obj(curSet);
    release_disk(disk_u);
    release_obj_set(R);
    release_obj_set(obj_set_inf);
    return curSet;
}
