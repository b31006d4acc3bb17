/*
 * Cover-Exact's entry point: the nearest holder of every keyword gives the
 * first cover, then each measure takes the search that is exact for it.
 *
 *   4 (far): the nearest-holder cover is optimal: every cover holds each
 *     keyword k, so its farthest member is at least k's nearest distance.
 *   3 (sum): the keyword-subset table (cover_sum.cpp) holds the least sum.
 *   8 (max(sum, diam)): the cost is at least the sum, so the least-sum
 *     cover is optimal when its diameter does not exceed its sum.  Exact
 *     distances satisfy diam <= sum, but a computed diameter can exceed a
 *     computed sum by rounding (members on opposite sides of the query on
 *     one line); then the pivot search runs from that cover.
 *   1, 2, 5, 6, 7: the pivot search (cover_pivot.cpp), from the
 *     nearest-holder cover (1, 2, 5, 6) or the least-sum cover (7, whose
 *     table also bounds the sum a partial cover still needs).
 */
#include "cover.h"
#include "cover_walk.h"
#include "measure.h"
#include "records.h"

/* The walk keeps an entry only when it holds a keyword not yet held. */
static bool nearest_keep(void* ctx, double, uint64_t keys) { return (keys & ~*(uint64_t*)ctx) != 0; }

bool nearest_cover(const cover_query_t* cq, cover_best_t* best)
{
    uint64_t held = 0;
    cover_walk_t w;
    walk_start(cq->mem, &w, cq->tree, cq->q->loc_v, cq->keys, cq->key_n, nearest_keep, &held);
    best->n = 0;
    double dist;
    uint64_t keys;
    obj_t* obj_v;
    while (held != cq->full && (obj_v = walk_next(&w, &dist, &keys)) != NULL) {
        best->member[best->n++] = obj_v;
        held |= keys;
        w.wanted = ~held;
    }
    walk_release(&w);
    return held == cq->full;
}

static void cover_query_init(mem_count_t* mem, cover_query_t* cq, const IRTree_t* tree, query_t* q, int measure)
{
    cq->mem = mem;
    cq->tree = tree;
    cq->q = q;
    cq->measure = measure;
    cq->key_n = 0;
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL && cq->key_n < COVER_MAX_KEYWORDS; k = k->next)
        cq->keys[cq->key_n++] = k->key;
    cq->full = cq->key_n == 0 ? 0 : (((uint64_t)1 << cq->key_n) - 1);
}

static bool diameter_exceeds_sum(const cover_query_t* cq, const cover_best_t* best)
{
    cover_query_t sum_only = *cq;
    sum_only.measure = MEASURE_SUM;
    return best->cost > cover_cost(&sum_only, best->member, best->n);
}

/* The search of the measure from the nearest-holder cover.  A search that
 * a query limit stopped leaves its cheapest cover so far in best, and no
 * later search runs. */
static void search_measure(const cover_query_t* cq, cover_best_t* best)
{
    int m = cq->measure;
    if (m == MEASURE_MAX)
        return;
    best->cost = cover_cost(cq, best->member, best->n);
    if (!measure_sums(m)) {
        pivot_search(cq, NULL, best);
        return;
    }
    sum_table_t sums = {0, NULL, NULL, NULL, NULL};
    if (sum_table_fill(&sums, cq, best) && (m == MEASURE_SUMMAX || (m == MEASURE_SUMMAX2 && diameter_exceeds_sum(cq, best))))
        pivot_search(cq, &sums, best);
    sum_table_release(&sums);
}

obj_set_t* Cover_Exact(mem_count_t* mem, const IRTree_t* tree, query_t* q, int measure)
{
    cover_query_t cq;
    cover_query_init(mem, &cq, tree, q, measure);
    cover_best_t best;
    if (!nearest_cover(&cq, &best))
        return NULL;
    search_measure(&cq, &best);
    obj_set_t* S = alloc_obj_set(mem);
    for (int i = best.n - 1; i >= 0; i--)
        add_obj_set_entry(best.member[i], S); /* front insertion: S lists the members in order */
    return S;
}
