/*
 * Owner-driven cost enumeration (algorithms 6 and 7).  Every relevant object
 * between the lower and upper bound is taken in ascending distance from the
 * query location as the farthest member of a candidate answer, which is then
 * built exactly (pair tree and achievability tests) or approximately.  Every
 * result set is new and owned by the caller; objects are never copied.
 */
#ifndef COSTENUM_H
#define COSTENUM_H

#include <vector>

#include "b_heap.h"
#include "bst.h"
#include "data_struct.h"
#include "feasible_set.h"
#include "index.h"
#include "triple.h"
#include "triple_cand.h"

/* Entry points: s_tag COSTENUM_EXACT or COSTENUM_APPRO; prune_tag 1 turns
 * pruning on. */
enum costenum_search { COSTENUM_EXACT = 1, COSTENUM_APPRO = 2 };
obj_set_t* CostEnum(const IRTree_t* tree, query_t* q, int measure, int s_tag, int prune_tag);
obj_set_t* CostEnum_Exact(const IRTree_t* tree, query_t* q, int measure, int prune_tag);
obj_set_t* CostEnum_Appro(const IRTree_t* tree, query_t* q, int measure);

/* Pair tree: candidate diameter pairs keyed by their distance, ascending,
 * equal keys in insertion order.  It owns its nodes, not the objects; a
 * node's item and item2 are the pair's objects. */
static inline obj_t* pair_first(const bst_node_t* x) { return (obj_t*)x->item; }
static inline obj_t* pair_second(const bst_node_t* x) { return (obj_t*)x->item2; }
void process_obj_pair(obj_t* o_1, obj_t* o_2, double dist, bst_t* obj_pair);
bst_t* ini_obj_pair(obj_set_t* region, obj_t* o, double d_l, double d_u, query_t* q, int measure);

/* The pair tree's pairs in its order, as one array the search keeps beside
 * the tree for its walks: per pair its key and points, and the index of its
 * record of members, their query-keyword masks (of the current keyword
 * list) and what the candidates told of the lens.  Records are only added. */
typedef struct pair_entry {
    double key;
    float p_1[2], p_2[2];
    int info;
} pair_entry_t;
typedef struct pair_info {
    obj_t* obj_v1;
    obj_t* obj_v2;
    uint64_t m_1, m_2;
    lens_memo_t lens;
} pair_info_t;
typedef struct pair_list {
    std::vector<pair_entry_t> order;
    std::vector<pair_info_t> info;
} pair_list_t;
pair_info_t pair_info_of(obj_t* o_1, obj_t* o_2);
void pair_list_of_tree(bst_t* obj_pair, pair_list_t* flat);

/* Trims the tree and adds the owner's pairs; flat, when given, follows. */
void update_obj_pair(bst_t* obj_pair, obj_set_t* region, obj_t* o, double d_u, query_t* q, int measure,
                     pair_list_t* flat = NULL);

/* Triples and their completion.  With candidates (null: none) and the flat
 * pairs, which go together, the pairs are walked in the flat copy and a
 * triple whose region misses a query keyword is decided from the
 * candidates, with the same counters and memory peak as the test. */
obj_set_t* AchievabilityCheck(const IRTree_t* tree, tri_t triplet_v, query_t* q);
obj_set_t* ConstructFeasibleSet_Exact(const IRTree_t* tree, obj_t* o, query_t* q, int measure, bst_t* obj_pair, const cand_set_t* cand = NULL,
                                      pair_list_t* flat = NULL);

#endif
