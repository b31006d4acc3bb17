/*
 * Revised node-set searches, walking the tree best-first on heaps whose
 * element indices are handed out once from 1 up.  The exact search shares
 * one best group and cost with every level of the enumeration; a group
 * replaces it only when strictly cheaper.  All made here is released here.
 */
#include <cmath>
#include <cstdlib>

#include "b_heap.h"
#include "bit_operator.h"
#include "cost.h"
#include "geometry.h"
#include "irtree.h"
#include "k_list.h"
#include "keyword_set.h"
#include "korr_alg.h"
#include "korr_alg_new.h"
#include "korr_group_search.h"
#include "node_relevance.h"
#include "query_limit.h"
#include "records.h"

static const int HEAP_CAPACITY = 10000; /* initial slots; the heap grows by itself */

static b_heap_t* alloc_root_heap(mem_count_t* mem, const IRTree_t* tree, double key, int& rear)
{
    b_heap_t* h = alloc_b_heap(mem, HEAP_CAPACITY);
    rear = 1;
    b_h_push(h, rear, tree->root, E_TAG_NODE, key);
    return h;
}

obj_set_t* Korr_Appro2_new(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure,
                           const key_freq_t* key_freq)
{
    int rear;
    b_heap_t* U = alloc_root_heap(mem, tree, calc_minDist_node(tree->root, q->loc_v), rear);
    obj_set_t* V = Korr_Appro1(mem, tree, q);
    stat->n_k++;
    if (V == NULL) {
        release_b_heap(U);
        return NULL;
    }
    double costV = comp_cost(measure, V, q);
    double c_key = findMostInfreqKey(q->psi_v, key_freq);

    while (!b_h_is_empty(U) && !query_limit_reached(q->limit)) {
        h_obj_t* top = &U->obj_arr[b_h_get_top(U)];
        if (top->e_tag == E_TAG_NODE) {
            node_t* node_v = (node_t*)top->element;
            if (calc_minDist_node(node_v, q->loc_v) > costV)
                break;
            expand_node(node_v, c_key, q, U, rear);
        } else {
            obj_t* obj_v = (obj_t*)top->element;
            if (dist_obj_loc(obj_v, q->loc_v) > costV)
                break;
            try_candidate(mem, stat, tree, obj_v, q, measure, V, costV);
        }
    }
    release_b_heap(U);
    return V;
}

/* The key under which a child x near the pivot is queued, from the pivot's
 * distance to q (dist), d(p, x) and d(x, q); false when x cannot lie in a
 * group cheaper than curCost. */
static bool partner_key(int measure, double dist, double d_p_x, double d_x_q, double curCost, double& key)
{
    switch (measure) {
    case MEASURE_MAXMAX:
        key = fmax(dist, d_x_q) + d_p_x;
        return !(d_p_x > curCost - dist);
    case MEASURE_MAXMAX2:
        key = fmax(fmax(dist, d_x_q), d_p_x);
        return true;
    case MEASURE_MINMAX:
        key = d_x_q;
        return !(d_x_q > answer_radius(measure, curCost) || d_p_x > curCost);
    case MEASURE_MINMAX2:
        key = d_x_q;
        return !(d_p_x > curCost);
    case MEASURE_SUMMAX:
        key = dist + d_x_q + d_p_x;
        return !(d_p_x > curCost - dist);
    default:
        key = d_x_q;
        return true;
    }
}

/* Queues the relevant children of node_v near pivot p (located at p_loc). */
static void push_partner_children(b_heap_t*& W, int& rear, node_t* node_v, int measure, obj_t* p, loc_t* p_loc,
                                  double dist, double curCost, query_t* q)
{
    unsigned int p_list_w = is_relevant_node(node_v, q);
    for (int j = 0; j < node_v->num; j++) {
        if (!get_k_bit(p_list_w, j))
            continue;
        double d_p_x, d_x_q, key;
        int e_tag;
        if (node_v->level == 0) {
            obj_t* x = (obj_t*)node_v->child[j];
            d_p_x = calc_dist_obj(p, x, q->loc_v->dim);
            d_x_q = dist_obj_loc(x, q->loc_v);
            e_tag = E_TAG_OBJ;
        } else {
            node_t* x = (node_t*)node_v->child[j];
            d_p_x = calc_minDist_node(x, p_loc);
            d_x_q = calc_minDist_node(x, q->loc_v);
            e_tag = E_TAG_NODE;
        }
        if (partner_key(measure, dist, d_p_x, d_x_q, curCost, key))
            b_h_push(W, rear, node_v->child[j], e_tag, key);
    }
}

/* The objects that may share a group cheaper than curCost with pivot p at
 * distance dist, in increasing distance to q (entries' dist holds it). */
static obj_set_t* collect_partners(mem_count_t* mem, const IRTree_t* tree, int measure, obj_t* p, double dist,
                                   double curCost, query_t* q)
{
    obj_set_t* S = alloc_obj_set(mem);
    int rear;
    b_heap_t* W = alloc_root_heap(mem, tree, 0, rear);
    loc_t* p_loc = get_obj_loc(p, q->loc_v->dim);
    while (!b_h_is_empty(W)) {
        h_obj_t* top = &W->obj_arr[b_h_get_top(W)];
        /* Strict: an entry whose key equals the bound is still taken. */
        if (top->key > answer_radius(measure, curCost))
            break;
        if (top->e_tag == E_TAG_OBJ) {
            obj_t* x = (obj_t*)top->element;
            add_obj_set_entry_sorted(x, S, dist_obj_loc(x, q->loc_v));
        } else {
            push_partner_children(W, rear, (node_t*)top->element, measure, p, p_loc, dist, curCost, q);
        }
    }
    release_loc(p_loc);
    release_b_heap(W);
    return S;
}

obj_set_t* Korr_Exact_new(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure,
                          const key_freq_t* key_freq)
{
    int rear;
    b_heap_t* U = alloc_root_heap(mem, tree, calc_minDist_node(tree->root, q->loc_v), rear);
    obj_set_t* curGroup = measure_uses_closest(measure) ? Korr_Appro1(mem, tree, q)
                                                        : Korr_Appro2_new(mem, stat, tree, q, measure, key_freq);
    stat->n_k++;
    if (curGroup == NULL) {
        release_b_heap(U);
        return NULL;
    }
    double curCost = comp_cost(measure, curGroup, q);
    double t_inf = findMostInfreqKey(q->psi_v, key_freq);

    while (!b_h_is_empty(U) && !query_limit_reached(q->limit)) {
        h_obj_t* top = &U->obj_arr[b_h_get_top(U)];
        if (top->e_tag == E_TAG_NODE) {
            node_t* node_v = (node_t*)top->element;
            if (calc_minDist_node(node_v, q->loc_v) >= answer_radius(measure, curCost))
                break;
            expand_node(node_v, t_inf, q, U, rear);
        } else {
            obj_t* p = (obj_t*)top->element;
            double dist = dist_obj_loc(p, q->loc_v);
            if (dist >= answer_radius(measure, curCost))
                break;
            obj_set_t* S = collect_partners(mem, tree, measure, p, dist, curCost, q);
            enumrateBestGroup(mem, measure, S, p, dist, curCost, curGroup, q);
            release_obj_set(S);
        }
    }
    release_b_heap(U);
    return curGroup;
}
