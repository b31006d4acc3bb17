/*
 * The cost-enumeration driver: starting from the nearest-neighbour answer,
 * the relevant objects between the lower and the upper bound are taken from
 * a distance heap as owners, nearest first, until an owner lies farther than
 * the best cost.  The best answer is replaced only by a strictly cheaper
 * candidate (costs as built, repeats included); repeats leave it at the end.
 * The exact mode keeps the relevant objects near the query location as
 * candidates for the triple tests.
 */
#include <cstddef>

#include "cost.h"
#include "costenum.h"
#include "geometry.h"
#include "irtree.h"
#include "keyword_set.h"
#include "query_limit.h"
#include "range_query.h"
#include "records.h"
#include "triple.h"

static obj_t* next_owner(b_heap_t* R_heap)
{
    int top = b_h_get_top(R_heap);
    return top == 0 ? NULL : R_heap->obj_arr[top].obj_v;
}

/* Keeps the cheaper of the best answer and a candidate; on equal cost the
 * best answer stays.  Returns true when the candidate was installed. */
static bool keep_cheaper(obj_set_t*& answer, double& cost_c, obj_set_t* candidate, query_t* q, int measure)
{
    if (candidate == NULL)
        return false;
    double cost = comp_cost(measure, candidate, q);
    if (cost < cost_c) {
        release_obj_set(answer);
        answer = candidate;
        cost_c = cost;
        return true;
    }
    release_obj_set(candidate);
    return false;
}

/* State of one enumeration, private to a CostEnum call. */
typedef struct cost_enum {
    mem_count_t* mem;    /* the counter the search charges */
    search_stat_t* stat; /* the statistics it adds to */
    const IRTree_t* tree; /* the tree searched */
    query_t* q;          /* the query */
    int measure;         /* the cost measure */
    int prune_tag;       /* 1: prune with the approximate set first */
    double UB;           /* upper bound of the pair tree */
    double cost_c;       /* cost of the best answer */
    obj_set_t* answer;   /* best answer so far */
    obj_set_t* region_l; /* strictly closer than LB, plus the handled owners */
    bst_t* obj_pair;     /* pair tree (exact mode) */
    cand_set_t* cand;    /* relevant objects within UB (exact mode), or null */
    pair_list_t flat;    /* the pair tree's pairs, flat, kept while cand is not null */
} cost_enum_t;

static pair_list_t* flat_pairs(cost_enum_t* ce) { return ce->cand != NULL ? &ce->flat : NULL; }

/* The exact candidate of owner o, or null when o yields none. */
static obj_set_t* exact_candidate(cost_enum_t* ce, obj_t* o)
{
    obj_set_t* single = alloc_obj_set(ce->mem);
    add_obj_set_entry(o, single);
    if (is_covered_obj_set(single, ce->q))
        return single;
    release_obj_set(single);
    if (ce->prune_tag == 1) {
        obj_set_t* appro = ConstructFeasibleSet_Appro(ce->mem, ce->tree, o, ce->q);
        if (appro == NULL)
            return NULL;
        if (keep_cheaper(ce->answer, ce->cost_c, appro, ce->q, ce->measure))
            ce->UB = ce->cost_c;
    }
    update_obj_pair(ce->obj_pair, ce->region_l, o, ce->UB, ce->q, ce->measure, flat_pairs(ce));
    return ConstructFeasibleSet_Exact(ce->mem, ce->stat, ce->tree, o, ce->q, ce->measure, ce->obj_pair, ce->cand, flat_pairs(ce));
}

static void walk_owners(cost_enum_t* ce, obj_set_t* R, int s_tag, double LB)
{
    b_heap_t* R_heap = heap_sort_obj_set(ce->mem, R, ce->q);
    obj_t* o = next_owner(R_heap);
    if (s_tag == COSTENUM_EXACT) {
        ce->obj_pair = ini_obj_pair(ce->mem, ce->region_l, o, LB, ce->UB, ce->q, ce->measure);
        if (flat_pairs(ce) != NULL)
            pair_list_of_tree(ce->q->masks, ce->obj_pair, flat_pairs(ce));
    }
    /* Each owner pairs with every object of the inner region. */
    while (o != NULL && !query_limit_reached_after(ce->q->limit, 1 + ce->region_l->obj_n / QUERY_LIMIT_OPS_PER_STEP)) {
        obj_t* o_next = next_owner(R_heap);
        /* Strict: an owner at exactly the best cost is still handled. */
        if (dist_obj_query(o, ce->q) > ce->cost_c)
            break;
        ce->stat->n_1_sum += 1;
        obj_set_t* candidate = s_tag == COSTENUM_EXACT ? exact_candidate(ce, o)
                                          : ConstructFeasibleSet_Appro(ce->mem, ce->tree, o, ce->q);
        keep_cheaper(ce->answer, ce->cost_c, candidate, ce->q, ce->measure);
        o = o_next;
    }
    release_b_heap(R_heap);
}

obj_set_t* CostEnum(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure, int s_tag,
                    int prune_tag)
{
    double LB = 0, UB = 0;
    obj_set_t* nn_set = comp_bounds(mem, tree, measure, q, LB, UB);
    if (nn_set == NULL)
        return NULL;
    cost_enum_t ce = {mem, stat, tree, q, measure, prune_tag, UB, UB, nn_set, NULL, NULL, NULL, pair_list_t()};

    disk_t* disk_u = alloc_disk(mem, tree->dim);
    disk_t* disk_l = alloc_disk(mem, tree->dim);
    set_disk(disk_u, q->loc_v, UB);
    set_disk(disk_l, q->loc_v, LB);
    obj_set_t* R = range_query(mem, tree, disk_u, q);
    ce.region_l = range_query(mem, tree, disk_l, q);
    refine_region(ce.region_l, disk_l);
    /* Under measure 1 a pair and the disks of its triples stay within the
     * upper bound; under the others they reach up to twice as far. */
    if (s_tag == COSTENUM_EXACT)
        ce.cand = cand_collect(tree, q, (measure == MEASURE_MAXMAX ? UB : 2 * UB) * (1 + 1e-4));
    obj_exclusion_disk(R, disk_l);

    if (R->obj_n > 0)
        walk_owners(&ce, R, s_tag, LB);

    remove_identical_obj(ce.answer);
    release_disk(disk_u);
    release_disk(disk_l);
    release_obj_set(R);
    release_obj_set(ce.region_l);
    bst_release(ce.obj_pair);
    if (ce.cand != NULL)
        release_cand(ce.cand);
    return ce.answer;
}

obj_set_t* CostEnum_Exact(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure,
                          int prune_tag)
{
    return CostEnum(mem, stat, tree, q, measure, COSTENUM_EXACT, prune_tag);
}

obj_set_t* CostEnum_Appro(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure)
{
    return CostEnum(mem, stat, tree, q, measure, COSTENUM_APPRO, 0);
}
