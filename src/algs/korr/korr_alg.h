/*
 * Nearest-neighbour approximations (algorithms 4 and 5) and the small
 * operations they share with the node-set searches.  Each algorithm returns
 * a new object set owned by the caller, or null when some query keyword has
 * no holder.  Candidate sets are scored with the measure passed in.  The
 * searches charge their records to mem and add their counts to stat.
 */
#ifndef KORR_ALG_H
#define KORR_ALG_H

#include "b_heap.h"
#include "data_struct.h"
#include "keyword_mask.h"
#include "index.h"
#include "error.h"
#include "irtree.h"
#include "search_stat.h"

/* The per-keyword nearest holders of the query location, one entry per
 * keyword in reverse keyword order (duplicates kept). */
obj_set_t* Korr_Appro1(mem_count_t* mem, const IRTree_t* tree, query_t* q);

/* The cheapest per-keyword nearest-neighbour set built around the query
 * location and around every object holding the critical keyword. */
obj_set_t* Korr_Appro2(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure,
                       mexo_error_t* err);

/* De-duplicates obj_set_v in place, then finds c_key, the first keyword of
 * its farthest object that is a query keyword held by no other object;
 * false, err filled, when no object holds such a keyword (distinct objects
 * with the same location and keywords). */
bool find_critical_keyword(obj_set_t* obj_set_v, query_t* q, double& c_key, mexo_error_t* err);

/* Steps of the best-first walk along one keyword, shared with the revised
 * searches: queue the entries of node_v leading to c_key (heap elements from
 * rear on, keyed by minimum distance to q), and try the nearest-neighbour set
 * around obj_v, which replaces V when strictly cheaper for q. */
void expand_node(node_t* node_v, double c_key, query_t* q, b_heap_t*& U, int& rear);
void try_candidate(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, obj_t* obj_v, query_t* q, int measure,
                   obj_set_t*& V, double& costV);

bool is_contained_query(query_t* q, double key);
bool is_contained_obj_set(kw_masks_t* mk, obj_set_t* obj_set_v, double key);

#endif
