/*
 * Exact search for the smallest sum of distances (algorithm 8).  A node's
 * word comes from all keywords of its inverted file; every newly marked
 * subset of a taken object is combined with every valued subset, and each
 * improvement adds a node to valuedSet, so a subset may be listed twice.
 */
#include <cmath>

#include "irtree.h"
#include "k_list.h"
#include "keyword_set.h"
#include "records.h"
#include "sum_alg_search.h"

/* The query keywords that have an entry in the node's inverted file, even
 * one whose word is 0, in query order.  Memory is charged one keyword-list
 * entry per keyword of the inverted file while the set is made, and given
 * back once it is made: the figure this search reports for reading a node's
 * keywords. */
static bit_node_t* exact_node_word(sum_search_t* s, node_t* node_v)
{
    int read_n = IF_size(node_v);
    mem_add_n(s->mem, SIZE_K_NODE, read_n);
    psi_t* psi_v = alloc_psi(s->mem);
    k_node_t* tail = psi_v->k_head;
    for (k_node_t* k = s->q->psi_v->k_head->next; k != NULL; k = k->next) {
        if (IF_find(node_v, k->key) == NULL)
            continue;
        add_keyword_entry(s->mem, tail, k->key);
        psi_v->key_n++;
    }
    mem_sub(s->mem, SIZE_K_NODE * read_n);
    bit_node_t* word = psi_to_bit_node(s->mem, s->A, s->qSize, psi_v);
    release_psi(psi_v);
    return word;
}

/* Combines each word of tempSet, front first (decreasing), with every
 * valued subset in increasing order. */
static void exact_combine(sum_search_t* s, bit_set_t* tempSet, obj_t* obj_v, double d)
{
    for (bit_node_t* b = tempSet->p_head->next; b != NULL; b = b->next) {
        unsigned int j = b->bit_string;
        for (unsigned int i = 1; i <= s->powerSetSize; i++) {
            if (!(s->cost[i] < INFINITY) || i == j)
                continue;
            unsigned int unionKey = i | j;
            if (sum_search_combine(s, i, unionKey, obj_v, d))
                sum_search_list_valued(s, unionKey);
        }
    }
}

static bool exact_take_object(sum_search_t* s, obj_t* obj_v, double d, bit_node_t* ks)
{
    bit_set_t* subsets = find_all_bit_set(s->mem, ks);
    bit_set_t* tempSet = alloc_bit_set(s->mem);
    bool done = false;
    for (bit_node_t* b = subsets->p_head->next; b != NULL && !done; b = b->next) {
        if (bit_set_find(s->markedSet, b))
            continue;
        bit_set_insert(s->markedSet, copy_bit_node(s->mem, b));
        bit_set_insert(tempSet, copy_bit_node(s->mem, b));
        bit_set_remove(s->valuedSet, b);
        sum_search_set_single(s, b->bit_string, obj_v);
        done = b->bit_string == s->powerSetSize;
    }
    release_bit_set(subsets);
    if (!done)
        exact_combine(s, tempSet, obj_v, d);
    release_bit_set(tempSet);
    return done;
}

static const sum_variant_t exact_variant = {exact_node_word, exact_take_object, true};

obj_set_t* Sum_Exact(mem_count_t* mem, const IRTree_t* tree, query_t* q)
{
    return sum_search_run(mem, tree, q, &exact_variant);
}
