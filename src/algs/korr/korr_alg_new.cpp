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
#include "node_relevance.h"
#include "records.h"

static const int HEAP_CAPACITY = 10000; /* initial slots; the heap grows by itself */

static b_heap_t* alloc_root_heap(double key, int& rear)
{
    b_heap_t* h = alloc_b_heap(HEAP_CAPACITY);
    rear = 1;
    b_h_push(h, rear, IRTree_v.root, E_TAG_NODE, key);
    return h;
}

obj_set_t* Korr_Appro2_new(query_t* q, keyfreq_map_t* keyfreq_hashmap)
{
    int rear;
    b_heap_t* U = alloc_root_heap(calc_minDist_node(IRTree_v.root, q->loc_v), rear);
    obj_set_t* V = Korr_Appro1(q);
    stat_v.n_k++;
    if (V == NULL) {
        release_b_heap(U);
        return NULL;
    }
    double costV = comp_cost(cost_tag, V, q);
    double c_key = findMostInfreqKey(q->psi_v, keyfreq_hashmap);

    while (!b_h_is_empty(U)) {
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
            try_candidate(obj_v, q, V, costV);
        }
    }
    release_b_heap(U);
    return V;
}

/* No pivot or partner key at or beyond this can lie in a cheaper group.
 * Under measures 5 and 6 the bound holds through the closest member
 * (triangle inequality), so it allows for the rounding of distances. */
static double pivot_bound(int cost_tag, double curCost)
{
    if (cost_tag == 6)
        return 2 * curCost + rounding_slack(2 * curCost);
    if (cost_tag == 5)
        return curCost + rounding_slack(curCost);
    return curCost;
}

/* A group's cost from its diameter and its query-distance part: their sum
 * for the measures 1, 5 and 7, their maximum for the others. */
static double group_cost(int cost_tag, double pairDist, double furDist)
{
    if (measure_adds_diameter(cost_tag))
        return pairDist + furDist;
    return fmax(furDist, pairDist);
}

/* The key under which a child x near the pivot is queued, from the pivot's
 * distance to q (dist), d(p, x) and d(x, q); false when x cannot lie in a
 * group cheaper than curCost. */
static bool partner_key(int cost_tag, double dist, double d_p_x, double d_x_q, double curCost, double& key)
{
    switch (cost_tag) {
    case 1:
        key = fmax(dist, d_x_q) + d_p_x;
        return !(d_p_x > curCost - dist);
    case 2:
        key = fmax(fmax(dist, d_x_q), d_p_x);
        return true;
    case 5:
        key = d_x_q;
        return !(d_x_q > pivot_bound(cost_tag, curCost) || d_p_x > curCost);
    case 6:
        key = d_x_q;
        return !(d_p_x > curCost);
    case 7:
        key = dist + d_x_q + d_p_x;
        return !(d_p_x > curCost - dist);
    default:
        key = d_x_q;
        return true;
    }
}

/* Queues the relevant children of node_v near pivot p (located at p_loc). */
static void push_partner_children(b_heap_t*& W, int& rear, node_t* node_v, int cost_tag, obj_t* p, loc_t* p_loc,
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
            d_p_x = calc_dist_obj(p, x);
            d_x_q = dist_obj_loc(x, q->loc_v);
            e_tag = E_TAG_OBJ;
        } else {
            node_t* x = (node_t*)node_v->child[j];
            d_p_x = calc_minDist_node(x, p_loc);
            d_x_q = calc_minDist_node(x, q->loc_v);
            e_tag = E_TAG_NODE;
        }
        if (partner_key(cost_tag, dist, d_p_x, d_x_q, curCost, key))
            b_h_push(W, rear, node_v->child[j], e_tag, key);
    }
}

/* The objects that may share a group cheaper than curCost with pivot p at
 * distance dist, in increasing distance to q (entries' dist holds it). */
static obj_set_t* collect_partners(int cost_tag, obj_t* p, double dist, double curCost, query_t* q)
{
    obj_set_t* S = alloc_obj_set();
    int rear;
    b_heap_t* W = alloc_root_heap(0, rear);
    loc_t* p_loc = get_obj_loc(p);
    while (!b_h_is_empty(W)) {
        h_obj_t* top = &W->obj_arr[b_h_get_top(W)];
        /* Strict: an entry whose key equals the bound is still taken. */
        if (top->key > pivot_bound(cost_tag, curCost))
            break;
        if (top->e_tag == E_TAG_OBJ) {
            obj_t* x = (obj_t*)top->element;
            add_obj_set_entry_sorted(x, S, dist_obj_loc(x, q->loc_v));
        } else {
            push_partner_children(W, rear, (node_t*)top->element, cost_tag, p, p_loc, dist, curCost, q);
        }
    }
    release_loc(p_loc);
    release_b_heap(W);
    return S;
}

obj_set_t* Korr_Exact_new(int cost_tag, query_t* q, keyfreq_map_t* keyfreq_hashmap)
{
    int rear;
    b_heap_t* U = alloc_root_heap(calc_minDist_node(IRTree_v.root, q->loc_v), rear);
    obj_set_t* curGroup = measure_uses_closest(cost_tag) ? Korr_Appro1(q) : Korr_Appro2_new(q, keyfreq_hashmap);
    stat_v.n_k++;
    if (curGroup == NULL) {
        release_b_heap(U);
        return NULL;
    }
    double curCost = comp_cost(cost_tag, curGroup, q);
    double t_inf = findMostInfreqKey(q->psi_v, keyfreq_hashmap);

    while (!b_h_is_empty(U)) {
        h_obj_t* top = &U->obj_arr[b_h_get_top(U)];
        if (top->e_tag == E_TAG_NODE) {
            node_t* node_v = (node_t*)top->element;
            if (calc_minDist_node(node_v, q->loc_v) >= pivot_bound(cost_tag, curCost))
                break;
            expand_node(node_v, t_inf, q, U, rear);
        } else {
            obj_t* p = (obj_t*)top->element;
            double dist = dist_obj_loc(p, q->loc_v);
            if (dist >= pivot_bound(cost_tag, curCost))
                break;
            obj_set_t* S = collect_partners(cost_tag, p, dist, curCost, q);
            enumrateBestGroup(cost_tag, S, p, dist, curCost, curGroup, q);
            release_obj_set(S);
        }
    }
    release_b_heap(U);
    return curGroup;
}

/* The query-distance part of the group {o, pivot}: the farther distance
 * (measures 1, 2), the nearer (5, 6) or their sum (7). */
static double start_fur_dist(int cost_tag, double d_p_q, double d_o_q)
{
    if (measure_uses_closest(cost_tag))
        return fmin(d_p_q, d_o_q);
    if (cost_tag == 7)
        return d_o_q + d_p_q;
    return fmax(d_p_q, d_o_q);
}

/* The query keywords that obj_v does not hold, as a new keyword set. */
static psi_t* missing_keywords(query_t* q, obj_t* obj_v)
{
    psi_t* obj_psi = alloc_psi();
    copy_k_list(obj_psi->k_head, obj_v->k_head);
    for (k_node_t* it = obj_psi->k_head->next; it != NULL; it = it->next)
        obj_psi->key_n++;
    psi_t* psi_v = psi_exclusion(q->psi_v, obj_psi);
    release_psi(obj_psi);
    return psi_v;
}

void enumrateBestGroup(int cost_tag, obj_set_t* S, obj_t* pivot, double d_p_q, double& curCost,
                       obj_set_t*& curGroup, query_t* q)
{
    psi_t* psi_v = missing_keywords(q, pivot);
    /* A pivot holding every query keyword is a group by itself, costing its
     * distance under every measure. */
    if (psi_v->key_n == 0 && curCost > d_p_q) {
        release_obj_set(curGroup);
        curGroup = alloc_obj_set();
        add_obj_set_entry(pivot, curGroup);
        curCost = d_p_q;
    }
    if (measure_uses_closest(cost_tag) && !is_covered_obj_set(S, psi_v)) {
        release_psi(psi_v);
        return;
    }
    /* Measures 1, 2 and 7 take partners only among the objects of S no
     * farther from q than the partner itself. */
    bool nearer_only = cost_tag == 1 || cost_tag == 2 || cost_tag == 7;
    obj_set_t* candidateSet = alloc_obj_set();
    for (obj_node_t* it = S->head->next; it != NULL; it = it->next) {
        obj_t* o = it->obj_v;
        if (o == pivot)
            continue;
        if (nearer_only)
            add_obj_set_entry(o, candidateSet);
        obj_set_t* selectedSet = alloc_obj_set();
        add_obj_set_entry(pivot, selectedSet);
        add_obj_set_entry(o, selectedSet); /* listed o, pivot */
        double pairDist = calc_dist_obj(o, pivot);
        double furDist = start_fur_dist(cost_tag, d_p_q, it->dist);
        int startId = -1;
        if (!nearer_only)
            korr_search(cost_tag, q, selectedSet, S, pairDist, furDist, startId, curCost, curGroup);
        else if (is_covered_obj_set(candidateSet, psi_v))
            korr_search(cost_tag, q, selectedSet, candidateSet, pairDist, furDist, startId, curCost, curGroup);
        release_obj_set(selectedSet);
    }
    release_obj_set(candidateSet);
    release_psi(psi_v);
}

/* The largest distance from obj_v to a member of obj_set_v; 0 for none. */
static double max_dist_to_set(obj_t* obj_v, obj_set_t* obj_set_v)
{
    double d = 0;
    for (obj_node_t* it = obj_set_v->head->next; it != NULL; it = it->next)
        d = fmax(d, calc_dist_obj(obj_v, it->obj_v));
    return d;
}

/* Adds every query keyword that obj_v holds to psi_v. */
static void add_held_keywords(psi_t* psi_v, obj_t* obj_v, query_t* q)
{
    for (k_node_t* it = q->psi_v->k_head->next; it != NULL; it = it->next)
        if (has_key_obj(obj_v, it->key))
            add_psi_entry(psi_v, it->key);
}

/* The candidates that may still join selectedSet, each in front with its
 * largest distance to selectedSet's members in dist; leftKeywords gathers
 * the query keywords they hold. */
static obj_set_t* filter_candidates(int cost_tag, query_t* q, obj_set_t* selectedSet, obj_set_t* candidateSet,
                                    psi_t* psi_v, double furDist, int startId, double curCost, psi_t* leftKeywords)
{
    obj_set_t* nextCandSet = alloc_obj_set();
    for (obj_node_t* it = candidateSet->head->next; it != NULL; it = it->next) {
        obj_t* o_c = it->obj_v;
        /* Under measures 5 and 6 a candidate must not become the nearest member. */
        if (measure_uses_closest(cost_tag) && furDist > dist_obj_loc(o_c, q->loc_v))
            continue;
        if (is_relevant_obj(o_c, psi_v) == 0 || o_c->id < startId)
            continue;
        double selectedDiam = max_dist_to_set(o_c, selectedSet);
        if (group_cost(cost_tag, selectedDiam, furDist) > curCost)
            continue;
        add_obj_set_entry(o_c, nextCandSet);
        nextCandSet->head->next->dist = selectedDiam;
        add_held_keywords(leftKeywords, o_c, q);
    }
    return nextCandSet;
}

static bool holds_all(psi_t* psi_v, psi_t* held)
{
    psi_t* missing = psi_exclusion(psi_v, held);
    bool all = missing->key_n == 0;
    release_psi(missing);
    return all;
}

void korr_search(int& cost_tag, query_t*& q, obj_set_t*& selectedSet, obj_set_t*& candidateSet,
                 double& pairDist, double& furDist, int& startId, double& curCost, obj_set_t*& curGroup)
{
    if (is_covered_obj_set(selectedSet, q)) {
        double cost = group_cost(cost_tag, pairDist, furDist);
        if (curCost > cost) {
            release_obj_set(curGroup);
            curGroup = copy_obj_set(selectedSet);
            curCost = cost;
        }
        return;
    }
    psi_t* psi_v = uncover_keyword(q, selectedSet);
    psi_t* leftKeywords = alloc_psi();
    obj_set_t* nextCandSet =
        filter_candidates(cost_tag, q, selectedSet, candidateSet, psi_v, furDist, startId, curCost, leftKeywords);

    if (holds_all(psi_v, leftKeywords)) {
        for (obj_node_t* it = nextCandSet->head->next; it != NULL; it = it->next) {
            obj_t* o_n = it->obj_v;
            add_obj_set_entry(o_n, selectedSet);
            double furDist2 = furDist;
            if (cost_tag == 7) {
                furDist2 = furDist + dist_obj_loc(o_n, q->loc_v);
                if (fmax(it->dist, pairDist) + furDist2 > curCost) {
                    remove_obj_set_entry(selectedSet);
                    continue;
                }
            }
            if (selectedSet->obj_n <= q->psi_v->key_n) {
                double pairDist2 = fmax(it->dist, pairDist);
                int startId2 = o_n->id;
                korr_search(cost_tag, q, selectedSet, nextCandSet, pairDist2, furDist2, startId2, curCost, curGroup);
            }
            remove_obj_set_entry(selectedSet);
        }
    }
    release_obj_set(nextCandSet);
    release_psi(psi_v);
    release_psi(leftKeywords);
}
