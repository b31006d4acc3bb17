/*
 * Owner-driven cost enumeration (algorithms 6 and 7).  Every relevant object
 * between the lower and upper bound is taken in ascending distance from the
 * query location as the farthest member of a candidate answer, which is then
 * built exactly (pair tree and achievability tests) or approximately.  Every
 * result set is new and owned by the caller; objects are never copied.
 */
#ifndef COSTENUM_H
#define COSTENUM_H

#include "b_heap.h"
#include "bst.h"
#include "data_struct.h"
#include "feasible_set.h"
#include "triple.h"
#include "triple_cand.h"

/* Entry points: s_tag COSTENUM_EXACT or COSTENUM_APPRO; prune_tag 1 turns
 * pruning on. */
enum costenum_search { COSTENUM_EXACT = 1, COSTENUM_APPRO = 2 };
obj_set_t* CostEnum(query_t* q, int s_tag, int prune_tag);
obj_set_t* CostEnum_Exact(query_t* q, int prune_tag);
obj_set_t* CostEnum_Appro(query_t* q);

/* Pair tree: candidate diameter pairs keyed by their distance, ascending,
 * equal keys in insertion order.  It owns its nodes, not the objects. */
void process_obj_pair(obj_t* o_1, obj_t* o_2, double dist, bst_t* obj_pair);
lens_memo_t* pair_lens_memo(bst_node_t* x);
bst_t* ini_obj_pair(obj_set_t* region, obj_t* o, double d_l, double d_u, query_t* q);
void update_obj_pair(bst_t* obj_pair, obj_set_t* region, obj_t* o, double d_u, query_t* q);

/* Triples and their completion.  With candidates (null: none), a triple
 * whose region cannot cover the query is decided from them, with the same
 * counters and memory peak as the test. */
obj_set_t* AchievabilityCheck(tri_t triplet_v, query_t* q);
obj_set_t* ConstructFeasibleSet_Exact(obj_t* o, query_t* q, bst_t* obj_pair, const cand_set_t* cand = NULL);

#endif
