/*
 * Candidate retrieval of the unified searches: relevant objects of a disk by
 * distance, of two disks, and the undominated ones of one or two disks.
 * Every result is a new set owned by the caller; it references the tree's
 * objects and owns only its entries, each counted as an obj_node.
 */
#ifndef UNIFIED_RETRIEVAL_H
#define UNIFIED_RETRIEVAL_H

#include "b_heap.h"
#include "data_struct.h"
#include "keyword_mask.h"
#include "index.h"
#include "irtree.h"

/* Relevant objects enclosed in disk_v, ascending by distance from loc_v
 * (equal distances in discovery order); each entry's dist holds it. */
obj_set_t* range_query_sorted_dist(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v, query_t* q, loc_t* loc_v);

/* Relevant objects enclosed in both disks, in reverse order of discovery. */
obj_set_t* range_query(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v1, disk_t* disk_v2, query_t* q);

/* Undominated relevant objects enclosed in one disk or in both disks;
 * subtrees dominated by an object already kept are never opened. */
obj_set_t* range_query_dominant(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v, query_t* q);
obj_set_t* range_query_dominant(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v1, disk_t* disk_v2, query_t* q);

/* Dominance over the query keywords. */
void add_obj_set_entry_domanint(obj_t* obj_v, obj_set_t* obj_set_v, query_t* q);
bool check_dominant(node_t* node_v, obj_set_t* obj_set_v, query_t* q);
bool isDominated(kw_masks_t* mk, obj_t* obj_v, obj_t* obj_v2, psi_t* psi_v);
bool isDominated(kw_masks_t* mk, node_t* node_v, obj_t* obj_v2, psi_t* psi_v);

/* Heap (element indices from 1, key = distance) of the set's objects lying
 * within dist_max of loc_v2, in the set's order. */
b_heap_t* heap_sort_obj_set2(mem_count_t* mem, obj_set_t* obj_set_v, loc_t* loc_v2, double dist_max);

/* Removes the first entry that references obj_v itself; no-op when absent. */
void remove_obj_set_entry(obj_set_t* obj_set_v, obj_t* obj_v);

#endif
