/*
 * Distances and keyword tests of IR-tree nodes against a point, a query or a
 * keyword set.  A node's rectangle is the one its parent stores; a node's
 * keyword test reads its inverted file, whose words mark the entry positions
 * below which the keyword occurs.  Keyword scans stop at a full word.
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
    range* MBR = get_MBR_node(node_v, IRTree_v.dim);
    double d = calc_minDist(MBR, loc_v);
    free(MBR);
    return d;
}

unsigned int has_key_node(node_t* node_v, double key)
{
    bst_node_t* x = bst_search(node_v->bst_v, key);
    return x != NULL ? x->p_list : 0;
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

int is_relevant_node(node_t* node_v, psi_t* psi_v)
{
    int n = 0;
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (has_key_node(node_v, k->key) != 0)
            n++;
    return n;
}

psi_t* node_intersection(node_t* node_v, psi_t* psi_v)
{
    psi_t* res = alloc_psi();
    /* Front insertion: the result lists the keywords in reverse order. */
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (has_key_node(node_v, k->key) != 0)
            add_psi_entry(res, k->key);
    return res;
}

unsigned int node_mask_bits(node_t* node_v)
{
    unsigned int gen = mask_generation();
    if (node_v->mask_gen == gen)
        return node_v->mask_bits;
    unsigned int bits = 0;
    for (int i = 0; i < mask_key_n() && bits != 0xFFFFFFFFu; i++)
        bits |= has_key_node(node_v, mask_key(i));
    node_v->mask_bits = bits;
    node_v->mask_gen = gen;
    return bits;
}
