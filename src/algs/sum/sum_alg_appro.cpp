/*
 * Greedy cover for the sum of distances (algorithm 9): the object with the
 * smallest distance per still-uncovered query keyword is taken next, found
 * by a best-first walk whose keys are rescaled after every taken object.
 * A node's key never exceeds the key of any object below it.  The answer
 * covers the query or there is none.
 */
#include <cstdio>

#include "cost.h"
#include "geometry.h"
#include "irtree.h"
#include "keyword_set.h"
#include "node_relevance.h"
#include "query_limit.h"
#include "records.h"
#include "sum_alg.h"
#include "sum_alg_appro.h"

static int count_keywords(kw_masks_t* mk, h_obj_t* e, psi_t* psi_v)
{
    if (e->e_tag == E_TAG_OBJ)
        return is_relevant_obj(mk, (obj_t*)e->element, psi_v);
    return is_relevant_node(mk, (node_t*)e->element, psi_v);
}

static void sum_appro_expand(sum_appro_t* s, node_t* node_v)
{
    for (int c = 0; c < node_v->num; c++) {
        if (node_v->level == 0) {
            obj_t* child = (obj_t*)node_v->child[c];
            int cnt = is_relevant_obj(s->q->masks, child, s->mSet);
            if (cnt <= 0)
                continue;
            b_h_push(s->U, s->rear, child, E_TAG_OBJ, dist_obj_query(child, s->q) / cnt);
        } else {
            node_t* child = (node_t*)node_v->child[c];
            int cnt = is_relevant_node(s->q->masks, child, s->mSet);
            if (cnt <= 0)
                continue;
            b_h_push(s->U, s->rear, child, E_TAG_NODE, calc_minDist_node(child, s->q->loc_v) / cnt);
        }
    }
}

/* Keys were distance / old count and become distance / new count; entries
 * left with no uncovered keyword get -1 and the rebuild drops them. */
static void sum_appro_rescale(sum_appro_t* s)
{
    for (int p = 1; p <= s->U->rear; p++) {
        h_obj_t* e = &s->U->obj_arr[s->U->h_arr[p]];
        int cnt = count_keywords(s->q->masks, e, s->mSet);
        if (cnt == 0)
            e->key = -1;
        else
            e->key = e->key * count_keywords(s->q->masks, e, s->pSet) / cnt;
    }
    b_h_restruct_heap(s->U, s->rear);
}

static void sum_appro_take(sum_appro_t* s, obj_t* obj_v)
{
    add_obj_set_entry(obj_v, s->V);
    release_psi(s->pSet);
    s->pSet = copy_psi(s->mem, s->mSet);
    release_psi(psi_exclusion(s->mem, s->q->masks, s->mSet, obj_v));
    sum_appro_rescale(s);
}

void sum_appro_init(mem_count_t* mem, sum_appro_t* s, const IRTree_t* tree, query_t* q)
{
    s->mem = mem;
    s->q = q;
    s->U = alloc_b_heap(mem, 10000);
    s->rear = 1;
    b_h_push(s->U, s->rear, tree->root, E_TAG_NODE, 0);
    s->V = alloc_obj_set(mem);
    s->mSet = copy_psi(mem, q->psi_v);
    s->pSet = copy_psi(mem, q->psi_v);
}

/* Pops one entry; false, doing nothing, once every keyword is covered or
 * the heap is empty. */
bool sum_appro_step(sum_appro_t* s)
{
    if (s->mSet->key_n == 0 || b_h_is_empty(s->U))
        return false;
    int top = b_h_get_top(s->U);
    h_obj_t* e = &s->U->obj_arr[top];
    e->key = -1;
    if (e->e_tag == E_TAG_NODE)
        sum_appro_expand(s, (node_t*)e->element);
    else
        sum_appro_take(s, (obj_t*)e->element);
    return true;
}

/* The answer, or null with the message of the other searches when the
 * heap ran empty before every query keyword was covered: a set that misses
 * a keyword is no answer. */
obj_set_t* sum_appro_finish(sum_appro_t* s)
{
    bool covered = s->mSet->key_n == 0;
    release_b_heap(s->U);
    release_psi(s->mSet);
    release_psi(s->pSet);
    if (covered)
        return s->V;
    printf("No solution exists!\n");
    release_obj_set(s->V);
    return NULL;
}

obj_set_t* Sum_Appro(mem_count_t* mem, const IRTree_t* tree, query_t* q)
{
    sum_appro_t s;
    sum_appro_init(mem, &s, tree, q);
    while (!query_limit_reached(q->limit) && sum_appro_step(&s))
        ;
    if (s.mSet->key_n > 0 && query_limit_hit(q->limit) != QUERY_LIMIT_NONE) {
        release_obj_set(s.V);
        s.V = nearest_holders(mem, tree, q);
        release_psi(s.mSet);
        s.mSet = alloc_psi(mem); /* nothing is left to cover */
    }
    return sum_appro_finish(&s);
}
