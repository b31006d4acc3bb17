/*
 * Distances and keyword tests of IR-tree nodes: a node's least distance to
 * a point, and which of a query's or keyword set's keywords occur below it.
 * Word results mark entry positions (bit value 2^(31 - k) for position k).
 */
#ifndef NODE_RELEVANCE_H
#define NODE_RELEVANCE_H

#include "data_struct.h"
#include "irtree.h"

double calc_minDist_node(node_t* node_v, loc_t* loc_v);

/* The word of positions below which key occurs, 0 when none. */
unsigned int has_key_node(node_t* node_v, double key);
/* The union of the words of the query keywords. */
unsigned int is_relevant_node(node_t* node_v, query_t* q);
/* The number of the set's keywords that occur below the node. */
int is_relevant_node(node_t* node_v, psi_t* psi_v);
/* The set's keywords that occur below the node, in reverse order. */
psi_t* node_intersection(mem_count_t* mem, node_t* node_v, psi_t* psi_v);

/* Union of the inverted-file words of the current mask list's keywords at
 * node_v (keyword_mask.h), remembered in the node for the list's generation. */
unsigned int node_mask_bits(node_t* node_v);

#endif
