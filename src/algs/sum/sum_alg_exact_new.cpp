/*
 * Revised exact search for the smallest sum of distances (algorithm 82).
 * A node's word comes from probing its inverted file with the query
 * keywords; a taken object is combined through its whole word only, and a
 * subset enters valuedSet once, when its cost first becomes finite.
 */
#include <cmath>

#include "keyword_set.h"
#include "node_relevance.h"
#include "records.h"
#include "sum_alg_search.h"

static bit_node_t* new_node_word(sum_search_t* s, node_t* node_v)
{
    psi_t* psi_v = node_intersection(s->mem, s->q->masks, node_v, s->q->psi_v);
    bit_node_t* word = psi_to_bit_node(s->mem, s->A, s->qSize, psi_v);
    release_psi(psi_v);
    return word;
}

/* Unions that equal one of their parts (one subset holds the other) are
 * skipped before anything is inserted. */
static void new_combine(sum_search_t* s, unsigned int j, obj_t* obj_v, double d)
{
    for (unsigned int i = 1; i <= s->powerSetSize; i++) {
        if (!(s->cost[i] < INFINITY))
            continue;
        unsigned int unionKey = i | j;
        if (unionKey == i || unionKey == j)
            continue;
        if (!(s->cost[unionKey] < INFINITY))
            sum_search_list_valued(s, unionKey);
        sum_search_combine(s, i, unionKey, obj_v, d);
    }
}

static bool new_take_object(sum_search_t* s, obj_t* obj_v, double d, bit_node_t* ks)
{
    bit_set_t* subsets = find_all_bit_set(s->mem, ks);
    for (bit_node_t* b = subsets->p_head->next; b != NULL; b = b->next) {
        if (bit_set_find(s->markedSet, b))
            continue;
        bit_set_insert(s->markedSet, copy_bit_node(s->mem, b));
        bit_set_remove(s->valuedSet, b);
        sum_search_set_single(s, b->bit_string, obj_v);
    }
    release_bit_set(subsets);
    if (ks->bit_string == s->powerSetSize)
        return true;
    new_combine(s, ks->bit_string, obj_v, d);
    return false;
}

static const sum_variant_t new_variant = {new_node_word, new_take_object, false};

obj_set_t* Sum_Exact_new(mem_count_t* mem, const IRTree_t* tree, query_t* q)
{
    return sum_search_run(mem, tree, q, &new_variant);
}
