/*
 * The pair tree of cost enumeration: candidate diameter pairs of an owner's
 * region keyed by their distance, ascending, and its flat copy in the same
 * order.  The tree owns its nodes, never the objects.
 */
#ifndef COSTENUM_PAIR_H
#define COSTENUM_PAIR_H

#include <vector>

#include "bst.h"
#include "data_struct.h"
#include "keyword_mask.h"
#include "triple_cand.h"

/* Pair tree: candidate diameter pairs keyed by their distance, ascending,
 * equal keys in insertion order.  It owns its nodes, not the objects; a
 * node's item and item2 are the pair's objects. */
static inline obj_t* pair_first(const bst_node_t* x) { return (obj_t*)x->item; }
static inline obj_t* pair_second(const bst_node_t* x) { return (obj_t*)x->item2; }
void process_obj_pair(obj_t* o_1, obj_t* o_2, double dist, bst_t* obj_pair);
bst_t* ini_obj_pair(mem_count_t* mem, obj_set_t* region, obj_t* o, double d_l, double d_u, query_t* q, int measure);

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
    kw_masks_t* mk; /* the masks the pairs' keyword masks are read from (set by pair_list_of_tree) */
} pair_list_t;
pair_info_t pair_info_of(kw_masks_t* mk, obj_t* o_1, obj_t* o_2);
/* The pairs of the tree, in its order, their masks read from mk. */
void pair_list_of_tree(kw_masks_t* mk, bst_t* obj_pair, pair_list_t* flat);

/* Trims the tree and adds the owner's pairs; flat, when given, follows. */
void update_obj_pair(bst_t* obj_pair, obj_set_t* region, obj_t* o, double d_u, query_t* q, int measure,
                     pair_list_t* flat = NULL);

#endif
