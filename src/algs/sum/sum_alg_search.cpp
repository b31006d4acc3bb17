/*
 * The best-first walk shared by the exact sum-cost searches: set-up of the
 * subset tables and the heap, the finalisation walk of valuedSet, the
 * expansion of tree nodes and the release of everything but the answer.
 * The 2^qSize-entry tables are allocated (never on the stack) and not
 * counted; every other structure is counted by the operations that make it.
 */
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "alloc.h"
#include "cost.h"
#include "geometry.h"
#include "index.h"
#include "keyword_set.h"
#include "node_relevance.h"
#include "query_limit.h"
#include "records.h"
#include "sum_alg_search.h"

/* Heap element indices are handed out from rear upwards and never reused. */
static void sum_search_init(mem_count_t* mem, sum_search_t* s, const IRTree_t* tree, query_t* q)
{
    s->mem = mem;
    s->q = q;
    s->qSize = q->psi_v->key_n;
    assert(s->qSize <= SUM_EXACT_MAX_KEYWORDS);
    s->powerSetSize = (1u << s->qSize) - 1;

    size_t entries = (size_t)s->powerSetSize + 1;
    s->cost = (double*)alloc_zeroed(entries, sizeof(double));
    s->group = (obj_set_t**)alloc_zeroed(entries, sizeof(obj_set_t*));
    for (size_t i = 0; i < entries; i++)
        s->cost[i] = INFINITY;
    s->markedSet = alloc_bit_set(mem);
    s->valuedSet = alloc_bit_set(mem);
    s->A = (double*)alloc_zeroed(s->qSize, sizeof(double));
    int i = 0;
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL && i < s->qSize; k = k->next)
        s->A[i++] = k->key;

    s->U = alloc_b_heap(mem, 10000);
    s->rear = 1;
    b_h_push(s->U, s->rear, tree->root, E_TAG_NODE, calc_minDist_node(tree->root, q->loc_v));
}

/* Moves to markedSet every valued subset that an object at distance d can
 * no longer improve (strict test); true when that subset is the full set. */
static bool sum_search_finalise(sum_search_t* s, double d)
{
    bit_node_t* prev = s->valuedSet->p_head;
    while (prev->next != NULL) {
        bit_node_t* b = prev->next;
        if (d > s->cost[b->bit_string]) {
            if (b->bit_string == s->powerSetSize)
                return true;
            prev->next = b->next;
            s->valuedSet->bit_n--;
            bit_set_insert(s->markedSet, b);
        } else {
            prev = b;
        }
    }
    return false;
}

static void sum_search_expand(sum_search_t* s, node_t* node_v, const sum_variant_t* variant)
{
    for (int c = 0; c < node_v->num; c++) {
        bit_node_t* word;
        if (node_v->level > 0) {
            node_t* child = (node_t*)node_v->child[c];
            word = variant->node_word(s, child);
            if (word->bit_string != 0 && !bit_set_find(s->markedSet, word))
                b_h_push(s->U, s->rear, child, E_TAG_NODE, calc_minDist_node(child, s->q->loc_v));
        } else {
            obj_t* child = (obj_t*)node_v->child[c];
            word = sum_search_obj_word(s, child);
            bool unrelated = variant->skip_unrelated_objects && word->bit_string == 0;
            if (!unrelated && !bit_set_find(s->markedSet, word))
                b_h_push(s->U, s->rear, child, E_TAG_OBJ, dist_obj_query(child, s->q));
        }
        release_bit_node(s->mem, word);
    }
}

static obj_set_t* sum_search_finish(sum_search_t* s)
{
    obj_set_t* answer = s->group[s->powerSetSize];
    for (unsigned int i = 0; i < s->powerSetSize; i++)
        release_obj_set(s->group[i]);
    release_bit_set(s->markedSet);
    release_bit_set(s->valuedSet);
    release_b_heap(s->U);
    free(s->group);
    free(s->cost);
    free(s->A);
    return answer;
}

bit_node_t* sum_search_obj_word(sum_search_t* s, obj_t* obj_v)
{
    psi_t* psi_v = key_intersection(s->mem, obj_v->k_head, s->q->psi_v->k_head);
    bit_node_t* word = psi_to_bit_node(s->mem, s->A, s->qSize, psi_v);
    release_psi(psi_v);
    return word;
}

/* The new group is made before the one it replaces is released. */
void sum_search_set_single(sum_search_t* s, unsigned int i, obj_t* obj_v)
{
    s->cost[i] = dist_obj_query(obj_v, s->q);
    obj_set_t* single = alloc_obj_set(s->mem);
    add_obj_set_entry(obj_v, single);
    release_obj_set(s->group[i]);
    s->group[i] = single;
}

/* group[i] extended by obj_v replaces group[unionKey] only when strictly
 * cheaper, so the first group found at a given cost stays. */
bool sum_search_combine(sum_search_t* s, unsigned int i, unsigned int unionKey, obj_t* obj_v, double d)
{
    double D = s->cost[i] + d;
    if (!(s->cost[unionKey] > D))
        return false;
    s->cost[unionKey] = D;
    obj_set_t* combined = copy_obj_set(s->mem, s->group[i]);
    add_obj_set_entry(obj_v, combined);
    release_obj_set(s->group[unionKey]);
    s->group[unionKey] = combined;
    return true;
}

/* A new word for subset i at the front of valuedSet. */
void sum_search_list_valued(sum_search_t* s, unsigned int i)
{
    bit_node_t* valued = alloc_bit_node(s->mem);
    valued->bit_string = i;
    bit_set_insert(s->valuedSet, valued);
}

obj_set_t* sum_search_run(mem_count_t* mem, const IRTree_t* tree, query_t* q, const sum_variant_t* variant)
{
    if (q->psi_v->key_n == 0)
        return NULL; /* no keywords, no answer, even when the root is a leaf */
    sum_search_t s;
    sum_search_init(mem, &s, tree, q);
    /* Work of the entry handled last, in steps of the limit test: an object
     * may combine with every subset of the table. */
    long work = 1;
    while (!b_h_is_empty(s.U) && !query_limit_reached_after(q->limit, work)) {
        int top = b_h_get_top(s.U);
        void* element = s.U->obj_arr[top].element;
        int e_tag = s.U->obj_arr[top].e_tag;
        double d = s.U->obj_arr[top].key;

        bit_node_t* ks = e_tag == E_TAG_NODE ? variant->node_word(&s, (node_t*)element)
                                    : sum_search_obj_word(&s, (obj_t*)element);
        work = 1;
        if (bit_set_find(s.markedSet, ks)) {
            release_bit_node(mem, ks);
            continue;
        }
        bool done = false;
        if (e_tag == E_TAG_OBJ) {
            work += s.powerSetSize / QUERY_LIMIT_OPS_PER_STEP;
            done = sum_search_finalise(&s, d) || variant->take_object(&s, (obj_t*)element, d, ks);
        } else {
            sum_search_expand(&s, (node_t*)element, variant);
        }
        release_bit_node(mem, ks);
        if (done)
            break;
    }
    obj_set_t* answer = sum_search_finish(&s);
    if (answer == NULL && query_limit_hit(q->limit) != QUERY_LIMIT_NONE)
        return nearest_holders(mem, tree, q);
    return answer;
}
