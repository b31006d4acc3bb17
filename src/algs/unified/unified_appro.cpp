/*
 * The approximate unified search: each relevant object within the best cost
 * owns one candidate, completed greedily by nearest objects (measures 1, 2,
 * 5, 6) or by least query distance per newly covered keyword (3, 7) from a
 * search tree used as a priority queue, whose nodes and re-insertion list
 * entries are counted in the search's counter.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "alloc.h"
#include "b_heap.h"
#include "cost.h"
#include "feasible_set.h"
#include "geometry.h"
#include "index.h"
#include "keyword_set.h"
#include "query_limit.h"
#include "range_query.h"
#include "records.h"
#include "unified_appro.h"
#include "unified_retrieval.h"

/* Measures completed by the objects nearest to the owner. */
static bool greedy_by_distance(int measure) { return measure_one_member_and_diameter(measure); }

/* Measures completed by the smallest distance-per-keyword ratio. */
static bool greedy_by_ratio(int measure) { return measure_charges_sum(measure); }

/* Query distance per still-missing keyword held; an object holding none of
 * them (also one at the query location) comes after every finite ratio. */
static double greedy_ratio(obj_t* obj_v, psi_t* psi_v, query_t* q)
{
    int numOfInt = is_relevant_obj(q->masks, obj_v, psi_v);
    if (numOfInt == 0)
        return INFINITY;
    return dist_obj_query(obj_v, q) / numOfInt;
}

static bst_t* const_greedy_queue(mem_count_t* mem, obj_set_t* O_t, psi_t* psi_v, query_t* q)
{
    bst_t* heap = bst_ini(mem);
    for (obj_node_t* e = O_t->head->next; e != NULL; e = e->next) {
        bst_node_t* x = (bst_node_t*)alloc_counted(mem, 1, sizeof(bst_node_t), SIZE_BST_NODE);
        x->item = e->obj_v;
        x->key = greedy_ratio(e->obj_v, psi_v, q);
        bst_insert(heap, x);
    }
    return heap;
}

static void free_queue_node(bst_t* heap, bst_node_t* x)
{
    free(x);
    mem_sub(heap->mem, SIZE_BST_NODE);
}

/* The nearest candidate to the owner holding a missing keyword; candidates
 * passed over on the way are dropped. */
static obj_t* pick_nearest(kw_masks_t* mk, b_heap_t* R_heap, psi_t* psi_v)
{
    int top;
    while ((top = b_h_get_top(R_heap)) != 0) {
        obj_t* obj_v = R_heap->obj_arr[top].obj_v;
        if (is_relevant_obj(mk, obj_v, psi_v) > 0)
            return obj_v;
    }
    return NULL;
}

static obj_t* pick_least_ratio(bst_t* heap)
{
    bst_node_t* x = bst_get_min(heap->root);
    if (x == NULL)
        return NULL;
    bst_delete(heap, x);
    obj_t* obj_v = queued_obj(x);
    free_queue_node(heap, x);
    return obj_v;
}

/* After a pick: revise the ratios touched by the newly covered keywords and
 * put the moved nodes back in list order (newest removal first). */
static void requeue_after_pick(bst_t* heap, psi_t* psi_v, query_t* q, psi_t* psi_excluded,
                               std::vector<bst_node_t*>& order)
{
    bst_node_list_t* list = alloc_bst_node_list_entry(heap->mem, true);
    update_heap_obj(heap, psi_v, q, list, psi_excluded, order);
    for (bst_node_list_t* e = list->next; e != NULL; e = e->next)
        bst_insert(heap, e->bst_node_v);
    release_bst_node_list(heap->mem, list);
}

/* One queue node after a pick: dropped when it has nothing left to give,
 * taken out onto the list when its ratio changed. */
static void revise_queue_node(bst_t* heap, bst_node_t* bst_node_v, psi_t* psi_v, query_t* q,
                              bst_node_list_t* bst_node_list_v, psi_t* psi_excluded)
{
    obj_t* obj_v = queued_obj(bst_node_v);
    if (is_relevant_obj(q->masks, obj_v, psi_excluded) == 0)
        return;
    int numOfInt = is_relevant_obj(q->masks, obj_v, psi_v);
    if (numOfInt == 0) {
        bst_delete(heap, bst_node_v);
        free_queue_node(heap, bst_node_v);
        return;
    }
    double ratio = dist_obj_query(obj_v, q) / numOfInt;
    if (ratio == bst_node_v->key)
        return;
    bst_node_v->key = ratio;
    bst_delete(heap, bst_node_v);
    bst_node_v->p = bst_node_v->left = bst_node_v->right = NULL;
    push_bst_node_list_entry(heap->mem, bst_node_list_v, bst_node_v, true);
}

void update_heap_obj(bst_t* heap, psi_t* psi_v, query_t* q, bst_node_list_t* bst_node_list_v,
                     psi_t* psi_excluded, std::vector<bst_node_t*>& order)
{
    /* The plain shape's post-order, as it stood on entry, sets the order of
     * the moved nodes and so where equal ratios land when they go back. */
    bst_plain_post_order(heap, order);
    for (bst_node_t* x : order)
        revise_queue_node(heap, x, psi_v, q, bst_node_list_v, psi_excluded);
}

obj_set_t* Gen_ConstructGreedyFeasibleSet(mem_count_t* mem, obj_t* o, query_t* q, int measure, obj_set_t* O_t,
                                          double pdist_max, std::vector<bst_node_t*>& order)
{
    psi_t* psi_v = const_psi(mem, key_exclusion(mem, q->psi_v->k_head, o->k_head));
    if (psi_v->key_n == 0) {
        release_psi(psi_v);
        obj_set_t* S = alloc_obj_set(mem);
        add_obj_set_entry(o, S);
        return S;
    }
    obj_set_t* S = alloc_obj_set(mem);
    add_obj_set_entry(o, S);

    loc_t* loc_o = NULL;
    b_heap_t* R_heap = NULL;
    bst_t* heap = NULL;
    if (greedy_by_distance(measure)) {
        loc_o = get_obj_loc(o, q->loc_v->dim);
        R_heap = heap_sort_obj_set2(mem, O_t, loc_o, pdist_max);
    } else {
        heap = const_greedy_queue(mem, O_t, psi_v, q);
    }

    while (psi_v->key_n > 0) {
        obj_t* picked = NULL;
        if (R_heap != NULL)
            picked = pick_nearest(q->masks, R_heap, psi_v);
        else if (greedy_by_ratio(measure))
            picked = pick_least_ratio(heap);
        if (picked == NULL)
            break;
        add_obj_set_entry(picked, S);
        psi_t* psi_excluded = psi_exclusion(mem, q->masks, psi_v, picked);
        if (heap != NULL)
            requeue_after_pick(heap, psi_v, q, psi_excluded, order);
        release_psi(psi_excluded);
    }
    if (psi_v->key_n > 0) {
        release_obj_set(S);
        S = NULL;
    }

    if (loc_o != NULL)
        release_loc(loc_o);
    release_psi(psi_v);
    if (R_heap != NULL)
        release_b_heap(R_heap);
    bst_release(heap);
    return S;
}

/* The owners R and the completion objects O_t of the query, by measure. */
static void const_owners(mem_count_t* mem, const IRTree_t* tree, int measure, query_t* q, disk_t* disk_u, disk_t* disk_l,
                         disk_t* disk_u2, obj_set_t*& R, obj_set_t*& O_t)
{
    if (measure_uses_closest(measure)) {
        R = range_query_sorted_dist(mem, tree, disk_u, q, q->loc_v);
        O_t = measure == MEASURE_MINMAX ? copy_obj_set(mem, R) : range_query_sorted_dist(mem, tree, disk_u2, q, q->loc_v);
    } else if (measure == MEASURE_SUM) {
        /* Owners stay in the order of the dominance-filtered retrieval. */
        R = range_query_dominant(mem, tree, disk_u, q);
        obj_exclusion_disk(R, disk_l);
        O_t = range_query_dominant(mem, tree, disk_l, q);
        refine_region(O_t, disk_l);
    } else {
        R = range_query_sorted_dist(mem, tree, disk_u, q, q->loc_v);
        obj_exclusion_disk(R, disk_l);
        O_t = range_query(mem, tree, disk_l, q);
        refine_region(O_t, disk_l);
    }
}

obj_set_t* Unified_A(mem_count_t* mem, const IRTree_t* tree, query_t* q, int measure, double cost_c_global)
{
    double LB = 0, cost_c = 0;
    obj_set_t* S_c = comp_bounds(mem, tree, measure, q, LB, cost_c);
    if (S_c == NULL)
        return NULL;
    cost_c = std::min(cost_c, cost_c_global);
    if (measure == MEASURE_MAX) {
        remove_identical_obj(S_c);
        return S_c;
    }

    disk_t* disk_u = const_disk(mem, q->loc_v, cost_c);
    disk_t* disk_l = const_disk(mem, q->loc_v, LB);
    disk_t* disk_u2 = const_disk(mem, q->loc_v, 2 * cost_c);
    obj_set_t* R;
    obj_set_t* O_t;
    const_owners(mem, tree, measure, q, disk_u, disk_l, disk_u2, R, O_t);

    double pdist_max = INFINITY;
    std::vector<bst_node_t*> order; /* the greedy constructions' working list, kept from owner to owner */
    for (obj_node_t* e = R->head->next; e != NULL; e = e->next) {
        /* A greedy construction scans the owners' set once per keyword. */
        if (query_limit_reached_after(q->limit, 1 + O_t->obj_n / QUERY_LIMIT_OPS_PER_STEP))
            break;
        obj_t* o = e->obj_v;
        double d_o_q = dist_obj_query(o, q);
        if (d_o_q > cost_c)
            break;
        if (greedy_by_distance(measure) && measure_adds_diameter(measure))
            pdist_max = cost_c - d_o_q;
        else if (greedy_by_distance(measure))
            pdist_max = cost_c;
        obj_set_t* S = Gen_ConstructGreedyFeasibleSet(mem, o, q, measure, O_t, pdist_max, order);
        if (measure_uses_closest(measure))
            remove_obj_set_entry(O_t, o);
        else
            add_obj_set_entry(o, O_t);
        if (S == NULL)
            continue;
        double cost = comp_cost(measure, S, q);
        /* Not strict: on equal cost the later candidate replaces the best. */
        if (cost <= cost_c) {
            release_obj_set(S_c);
            S_c = S;
            cost_c = cost;
        } else {
            release_obj_set(S);
        }
    }

    release_obj_set(O_t);
    remove_identical_obj(S_c);
    release_disk(disk_u);
    release_disk(disk_l);
    release_disk(disk_u2);
    release_obj_set(R);
    return S_c;
}
