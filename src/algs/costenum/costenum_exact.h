/*
 * The exact completion of cost enumeration: triples of an owner and a pair
 * from the pair tree, tested for achievability over the region they span.
 * Every result set is new and owned by the caller; the records charge mem
 * and the tests are counted in stat.
 */
#ifndef COSTENUM_EXACT_H
#define COSTENUM_EXACT_H

#include "costenum_pair.h"
#include "data_struct.h"
#include "index.h"
#include "search_stat.h"
#include "triple_cand.h"

/* Triples and their completion.  With candidates (null: none) and the flat
 * pairs, which go together, the pairs are walked in the flat copy and a
 * triple whose region misses a query keyword is decided from the
 * candidates, with the same counters and memory peak as the test. */
obj_set_t* AchievabilityCheck(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, tri_t triplet_v, query_t* q);
obj_set_t* ConstructFeasibleSet_Exact(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, obj_t* o, query_t* q, int measure, bst_t* obj_pair, const cand_set_t* cand = NULL,
                                      pair_list_t* flat = NULL);

#endif
