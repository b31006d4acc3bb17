/*
 * Nearest-neighbour approximations.  Korr_Appro1 lists each keyword's
 * nearest holder, an object once however many keywords it is nearest for.
 * Korr_Appro2 walks the tree best-first from the query location along the
 * inverted-file bits of one critical keyword; every object reached is the
 * centre of one more nearest-neighbour set, and the cheapest set wins (ties
 * keep the earlier set).  Heap slots are handed out once and never reused.
 */
#include <cstdlib>

#include "korr_alg.h"
#include "b_heap.h"
#include "bit_operator.h"
#include "bst.h"
#include "cost.h"
#include "geometry.h"
#include "irtree.h"
#include "k_list.h"
#include "keyword_set.h"
#include "nn_search.h"
#include "node_relevance.h"
#include "query_limit.h"
#include "records.h"

#define KORR_HEAP_SIZE 10000 /* initial slots; the heap grows by itself */

obj_set_t* Korr_Appro1(mem_count_t* mem, const IRTree_t* tree, query_t* q)
{
    obj_set_t* S = alloc_obj_set(mem);
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next) {
        obj_t* obj_v = const_NN_key(mem, tree, q->loc_v, k->key, NULL);
        if (obj_v == NULL) {
            printf("No solution exists!\n");
            release_obj_set(S);
            return NULL;
        }
        add_obj_set_entry(obj_v, S); /* front insertion: reverse keyword order */
    }
    /* The nearest holder of several keywords stays once, at its front-most entry. */
    remove_identical_obj(S);
    return S;
}

bool is_contained_query(query_t* q, double key)
{
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next)
        if (k->key == key)
            return true;
    return false;
}

bool is_contained_obj_set(kw_masks_t* mk, obj_set_t* obj_set_v, double key)
{
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next)
        if (has_key_obj(mk, e->obj_v, key))
            return true;
    return false;
}

/* With the entry after prev unlinked, looks for the first keyword of its
 * object that is a query keyword held by no other entry; the entry is put
 * back in place either way.  True when such a keyword exists. */
static bool critical_keyword_of(obj_set_t* obj_set_v, obj_node_t* prev, query_t* q, double& c_key)
{
    obj_node_t* e = prev->next;
    prev->next = e->next;
    obj_set_v->obj_n--;
    bool found = false;
    for (k_node_t* k = e->obj_v->k_head->next; k != NULL && !found; k = k->next)
        if (is_contained_query(q, k->key) && !is_contained_obj_set(q->masks, obj_set_v, k->key)) {
            c_key = k->key;
            found = true;
        }
    prev->next = e;
    obj_set_v->obj_n++;
    return found;
}

/* The entry before the farthest object (strictly greater distance replaces,
 * so the first of equally far objects wins); null when every object lies at
 * distance 0 from the query location. */
static obj_node_t* before_farthest(obj_set_t* obj_set_v, query_t* q)
{
    obj_node_t* prev_far = NULL;
    double far_d = 0;
    for (obj_node_t* prev = obj_set_v->head; prev->next != NULL; prev = prev->next) {
        double d = dist_obj_query(prev->next->obj_v, q);
        if (d > far_d) {
            far_d = d;
            prev_far = prev;
        }
    }
    return prev_far;
}

bool find_critical_keyword(obj_set_t* obj_set_v, query_t* q, double& c_key, mexo_error_t* err)
{
    remove_identical_obj(obj_set_v);
    c_key = 0;
    obj_node_t* prev_far = before_farthest(obj_set_v, q);
    if (prev_far != NULL) {
        if (critical_keyword_of(obj_set_v, prev_far, q, c_key))
            return true;
    } else {
        /* Every object lies on the query location: the first entry in list
         * order that alone holds some query keyword is taken. */
        for (obj_node_t* prev = obj_set_v->head; prev->next != NULL; prev = prev->next)
            if (critical_keyword_of(obj_set_v, prev, q, c_key))
                return true;
    }
    return error_set(err, ERR_INTERNAL, "Inconsistency in find_critical_keyword.");
}

/* A query at the object's location with a copy of q's keywords; the copy's
 * key_n stays 0, so its release gives back only the set and its head. */
static query_t* const_query_at(mem_count_t* mem, obj_t* obj_v, query_t* q)
{
    query_t* q_new = alloc_query();
    q_new->loc_v = get_obj_loc(obj_v, q->loc_v->dim);
    q_new->psi_v = alloc_psi(mem);
    copy_k_list(mem, q_new->psi_v->k_head, q->psi_v->k_head);
    q_new->limit = q->limit; /* part of the same search */
    q_new->masks = q->masks;
    return q_new;
}

/* Queues the entries of node_v that lead to c_key: objects at the leaf
 * level, child nodes above it, each keyed by its minimum distance to q. */
void expand_node(node_t* node_v, double c_key, query_t* q, b_heap_t*& U, int& rear)
{
    const unsigned int* word = IF_find(node_v, c_key);
    if (word == NULL)
        return;
    for (int i = 0; i < node_v->num; i++) {
        if (!get_k_bit(*word, i))
            continue;
        b_h_push(U, rear, node_v->child[i], node_v->level > 0 ? E_TAG_NODE : E_TAG_OBJ, calc_minDist(node_v->MBRs[i], q->loc_v));
    }
}

/* Builds the nearest-neighbour set around obj_v and installs it as V when
 * strictly cheaper for q. */
void try_candidate(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, obj_t* obj_v, query_t* q, int measure,
                   obj_set_t*& V, double& costV)
{
    query_t* q_new = const_query_at(mem, obj_v, q);
    obj_set_t* V_1 = Korr_Appro1(mem, tree, q_new);
    if (V_1 == NULL) {
        release_query(q_new);
        return;
    }
    keep_cheaper_obj_set(V_1, comp_cost(measure, V_1, q), V, costV); /* ties keep the earlier, nearer set */
    release_query(q_new);
    stat->n_k++;
}

obj_set_t* Korr_Appro2(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure,
                       mexo_error_t* err)
{
    b_heap_t* U = alloc_b_heap(mem, KORR_HEAP_SIZE);
    int rear = 1;
    b_h_push(U, rear, tree->root, E_TAG_NODE, calc_minDist_node(tree->root, q->loc_v));

    obj_set_t* V = Korr_Appro1(mem, tree, q);
    stat->n_k++;
    if (V == NULL) {
        release_b_heap(U);
        return NULL;
    }
    if (V->obj_n == 0) {
        /* A query without keywords: every candidate set would be empty too. */
        release_b_heap(U);
        return V;
    }
    double costV = comp_cost(measure, V, q);
    double c_key;
    if (!find_critical_keyword(V, q, c_key, err)) {
        release_obj_set(V);
        release_b_heap(U);
        return NULL;
    }

    while (!b_h_is_empty(U) && !query_limit_reached(q->limit)) {
        h_obj_t top = U->obj_arr[b_h_get_top(U)]; /* a copy: inserts may move the array */
        if (top.e_tag == E_TAG_NODE)
            expand_node((node_t*)top.element, c_key, q, U, rear);
        else
            try_candidate(mem, stat, tree, (obj_t*)top.element, q, measure, V, costV);
    }
    release_b_heap(U);
    return V;
}
