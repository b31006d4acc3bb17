/*
 * The unified search framework (algorithms 1 and 2): an exact search over
 * candidate diameter pairs and a greedy approximation, for every measure.
 * The best answer travels as (curSet, curCost) by reference; whoever finds a
 * cheaper one releases the old set.  Returned sets belong to the caller.
 */
#ifndef UNIFIED_H
#define UNIFIED_H

#include <vector>

#include "bst.h"
#include "data_struct.h"
#include "index.h"
#include "keyword_mask.h"
#include "owner_heap.h"
#include "unified_appro.h"
#include "unified_pool.h"

/* Entry: s_tag UNIFIED_EXACT runs the exact search, any other value the
 * approximation. */
enum unified_search { UNIFIED_EXACT = 1, UNIFIED_APPRO = 2 };
obj_set_t* Unified_Approach(mem_count_t* mem, const IRTree_t* tree, query_t* q, int s_tag, int measure,
                            const key_freq_t* key_freq);

/* Exact search; null when some query keyword is held by no object. */
obj_set_t* Unified_E(mem_count_t* mem, const IRTree_t* tree, query_t* q, int measure, const key_freq_t* key_freq,
                     double cost_c_global);

/* Working lists of the pair loop, kept by its search from pair to pair so
 * that they keep their room; each pair empties those it uses. */
typedef struct pair_scratch {
    std::vector<int> hits;                      /* pool entries in both disks */
    std::vector<obj_t*> holders[MASK_KEYS_MAX]; /* per query-keyword position, completion objects holding it */
    std::vector<int> holder_n;                  /* per missing keyword, candidates holding it */
    std::vector<std::pair<double, obj_t*>> listed; /* candidates with their query distances */
    owner_heap_t owners;                        /* the owner walk's heap (walks never nest) */
} pair_scratch_t;

/* Best answer containing the pair whose other members lie within the pair's
 * distance of both; may replace curSet and lower curCost.  A pool, when
 * given, holds both of the pair's disks and stands in for the tree walks. */
void LoopObjPair(mem_count_t* mem, const IRTree_t* tree, int measure, query_t* q, obj_t* obj_v1, obj_t* obj_v2,
                 double d_l, obj_set_t*& curSet, double& curCost, pair_scratch_t* scratch, const pair_pool_t* pool = NULL);

/* Under measures 5 and 6 (closest distance and diameter), the covering pair
 * joined by the nearest candidate within the pair's distance of both
 * members, when that one is strictly nearer than both; replaces curSet only
 * when strictly cheaper. */
void JoinNearerMember(mem_count_t* mem, const IRTree_t* tree, int measure, query_t* q, obj_t* obj_v1, obj_t* obj_v2,
                      obj_set_t*& curSet, double& curCost, const pair_pool_t* pool = NULL);

/* Depth-first completion of the triple by objects of O_t covering psi;
 * O_t_holders, when given, lists per query-keyword position the objects of
 * O_t holding it in the reverse of O_t's order (the query's keywords
 * distinct). */
bool EnumerateSubset(mem_count_t* mem, int measure, obj_set_t* O_t, psi_t* psi, tri_t* tri_v, query_t* q,
                     obj_set_t*& curSet, double& curCost, double d,
                     const std::vector<obj_t*>* O_t_holders = NULL);
bool EnumerateSubset_sub(int measure, bst_t* IF_v, obj_set_t* S, obj_t* o, query_t* q, double x,
                         double cost, obj_set_t*& curSet, double& curCost);

#endif
