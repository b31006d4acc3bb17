/*
 * The approximate unified search: one greedily completed candidate per
 * relevant owner, taken from a search tree used as a priority queue of
 * objects by their ratio.  Every result set is new and owned by the caller.
 */
#ifndef UNIFIED_APPRO_H
#define UNIFIED_APPRO_H

#include <vector>

#include "bst.h"
#include "data_struct.h"
#include "feasible_set.h"
#include "index.h"

/* Greedy approximation; null when some query keyword is held by no object. */
obj_set_t* Unified_A(mem_count_t* mem, const IRTree_t* tree, query_t* q, int measure, double cost_c_global);

/* A set holding o and covering the query keywords, completed greedily from
 * O_t, or null; order is a working list the caller keeps. */
obj_set_t* Gen_ConstructGreedyFeasibleSet(mem_count_t* mem, obj_t* o, query_t* q, int measure, obj_set_t* O_t,
                                          double pdist_max, std::vector<bst_node_t*>& order);

/* The greedy queue keys objects by their ratio; a node's item is its object. */
static inline obj_t* queued_obj(const bst_node_t* x) { return (obj_t*)x->item; }

/* Revises the ratios of the greedy queue after the keywords of psi_excluded
 * were covered; moved nodes go onto bst_node_list_v.  order is a working
 * list the caller keeps. */
void update_heap_obj(bst_t* heap, psi_t* psi_v, query_t* q, bst_node_list_t* bst_node_list_v,
                     psi_t* psi_excluded, std::vector<bst_node_t*>& order);

#endif
