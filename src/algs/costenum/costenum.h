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
#include "costenum_exact.h"
#include "costenum_pair.h"
#include "data_struct.h"
#include "feasible_set.h"
#include "index.h"
#include "triple.h"
#include "triple_cand.h"

/* Entry points: s_tag COSTENUM_EXACT or COSTENUM_APPRO; prune_tag 1 turns
 * pruning on. */
enum costenum_search { COSTENUM_EXACT = 1, COSTENUM_APPRO = 2 };
obj_set_t* CostEnum(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure, int s_tag,
                    int prune_tag);
obj_set_t* CostEnum_Exact(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure,
                          int prune_tag);
obj_set_t* CostEnum_Appro(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure);

#endif
