/*
 * Distances and keyword tests of IR-tree nodes against a point, a query or a
 * keyword set.  A node's rectangle is the one its parent stores; a node's
 * keyword test reads its inverted file, whose words mark the entry positions
 * below which the keyword occurs.  Keywords of a mask record's current list
 * are bit tests on the node's entry in the record (keyword_mask.h), found by
 * the node's number.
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
        return node_mask_bits(q->masks, node_v);
    unsigned int bits = 0;
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next) {
        bits |= has_key_node(node_v, k->key);
        if (bits == 0xFFFFFFFFu)
            break;
    }
    return bits;
}

/* The node's entry of mk, made for the current list if it is stale: the
 * union of the keywords' words and which keywords have a non-zero word at
 * the node. */
static const mask_node_t* node_masks(kw_masks_t* mk, node_t* node_v)
{
    mask_node_t* e = node_mask_entry(mk, node_v);
    unsigned int gen = mask_generation(mk);
    if (e->gen == gen)
        return e;
    unsigned int bits = 0;
    uint64_t keys = 0;
    for (int i = 0; i < mask_key_n(mk); i++) {
        unsigned int word = has_key_node(node_v, mask_key(mk, i));
        bits |= word;
        if (word != 0)
            keys |= (uint64_t)1 << i;
    }
    e->bits = bits;
    e->keys = keys;
    e->gen = gen;
    return e;
}

/* has_key_node(node_v, key) != 0, a bit test for a keyword of mk's list. */
static bool node_has_key(kw_masks_t* mk, node_t* node_v, double key)
{
    int pos = mask_key_pos(mk, key);
    if (pos < 0)
        return has_key_node(node_v, key) != 0;
    return (node_masks(mk, node_v)->keys >> pos) & 1;
}

int is_relevant_node(kw_masks_t* mk, node_t* node_v, psi_t* psi_v)
{
    int n = 0;
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (node_has_key(mk, node_v, k->key))
            n++;
    return n;
}

psi_t* node_intersection(mem_count_t* mem, kw_masks_t* mk, node_t* node_v, psi_t* psi_v)
{
    psi_t* res = alloc_psi(mem);
    /* Front insertion: the result lists the keywords in reverse order. */
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (node_has_key(mk, node_v, k->key))
            add_psi_entry(res, k->key);
    return res;
}

unsigned int node_mask_bits(kw_masks_t* mk, node_t* node_v) { return node_masks(mk, node_v)->bits; }

void masks_serve_tree(kw_masks_t* mk, const IRTree_t* tree)
{
    masks_serve(mk, tree, tree->change_n, tree->obj_seq_n, tree->node_seq_n);
}
