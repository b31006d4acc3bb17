/*
 * Distances and keyword tests of IR-tree nodes: a node's least distance to
 * a point, and which of a query's or keyword set's keywords occur below it.
 * Word results mark entry positions (bit value 2^(31 - k) for position k).
 */
#ifndef NODE_RELEVANCE_H
#define NODE_RELEVANCE_H

#include "data_struct.h"
#include "irtree.h"
#include "keyword_mask.h"

double calc_minDist_node(node_t* node_v, loc_t* loc_v);

/* The word of positions below which key occurs, 0 when none. */
unsigned int has_key_node(node_t* node_v, double key);
/* The union of the words of the query keywords. */
unsigned int is_relevant_node(node_t* node_v, query_t* q);
/* The number of the set's keywords that occur below the node; keywords of
 * mk's current list (mk may be null) are looked up in its node entry. */
int is_relevant_node(kw_masks_t* mk, node_t* node_v, psi_t* psi_v);
/* The set's keywords that occur below the node, in reverse order. */
psi_t* node_intersection(mem_count_t* mem, kw_masks_t* mk, node_t* node_v, psi_t* psi_v);

/* Union of the inverted-file words of mk's current list's keywords at
 * node_v (keyword_mask.h), remembered in the node's entry for the list's
 * generation. */
unsigned int node_mask_bits(kw_masks_t* mk, node_t* node_v);

/* node_v's entry of mk, found by the node's number. */
static inline mask_node_t* node_mask_entry(kw_masks_t* mk, const node_t* node_v)
{
    assert(node_v->seq >= 0 && node_v->seq < mk->node_cap);
    return &mk->node[node_v->seq];
}

/* Readies mk for searches of tree (masks_serve): entries for all its
 * objects and nodes, stale if they were made for another tree or before
 * the tree last changed. */
void masks_serve_tree(kw_masks_t* mk, const IRTree_t* tree);

#endif
