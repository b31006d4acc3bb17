/*
 * Distances and keyword tests of IR-tree nodes against a point, a query or a
 * keyword set.  A node's rectangle is the one its parent stores; a node's
 * keyword test reads its inverted file, whose words mark the entry positions
 * below which the keyword occurs.  Keywords of the current mask list are
 * bit tests on what the node remembers for the list (keyword_mask.h).
 */
#include <cstdlib>

#include "geometry.h"
#include "irtree.h"
#include "keyword_mask.h"
#include "node_relevance.h"
#include "records.h"

/* A node's rectangle is the one its parent stores; the root's is computed
 * for the call, uncounted. */
double calc_minDist_node(node_t* node_v, loc_t* loc_v)
{
    if (node_v->parent != NULL)
        return calc_minDist(node_v->parent->MBRs[node_v->loc], loc_v);
    range* MBR = get_MBR_node(node_v, loc_v->dim);
    double d = calc_minDist(MBR, loc_v);
    free(MBR);
    return d;
}

unsigned int has_key_node(node_t* node_v, double key)
{
    const unsigned int* word = IF_find(node_v, key);
    return word != NULL ? *word : 0;
}

unsigned int is_relevant_node(node_t* node_v, query_t* q)
{
    if (mask_use_query(q))
        return node_mask_bits(node_v);
    unsigned int bits = 0;
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next) {
        bits |= has_key_node(node_v, k->key);
        if (bits == 0xFFFFFFFFu)
            break;
    }
    return bits;
}

/* Remembers, for the current mask list, the union of the keywords' words
 * and which keywords have a non-zero word at the node. */
static void node_masks(node_t* node_v)
{
    unsigned int gen = mask_generation();
    if (node_v->mask_gen == gen)
        return;
    unsigned int bits = 0;
    uint64_t keys = 0;
    for (int i = 0; i < mask_key_n(); i++) {
        unsigned int word = has_key_node(node_v, mask_key(i));
        bits |= word;
        if (word != 0)
            keys |= (uint64_t)1 << i;
    }
    node_v->mask_bits = bits;
    node_v->mask_keys = keys;
    node_v->mask_gen = gen;
}

/* has_key_node(node_v, key) != 0, a bit test for a keyword of the mask list. */
static bool node_has_key(node_t* node_v, double key)
{
    int pos = mask_key_pos(key);
    if (pos < 0)
        return has_key_node(node_v, key) != 0;
    node_masks(node_v);
    return (node_v->mask_keys >> pos) & 1;
}

int is_relevant_node(node_t* node_v, psi_t* psi_v)
{
    int n = 0;
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (node_has_key(node_v, k->key))
            n++;
    return n;
}

psi_t* node_intersection(mem_count_t* mem, node_t* node_v, psi_t* psi_v)
{
    psi_t* res = alloc_psi(mem);
    /* Front insertion: the result lists the keywords in reverse order. */
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (node_has_key(node_v, k->key))
            add_psi_entry(res, k->key);
    return res;
}

unsigned int node_mask_bits(node_t* node_v)
{
    node_masks(node_v);
    return node_v->mask_bits;
}
