/*
 * Range retrieval over an IR-tree: the relevant objects (holding at
 * least one query keyword) whose rectangle lies inside a closed disk, and
 * three filters that narrow an object set by distance to a disk's centre.
 * Results are object sets owned by the caller; objects are never copied.
 */
#ifndef RANGE_QUERY_H
#define RANGE_QUERY_H

#include "data_struct.h"
#include "index.h"
#include "irtree.h"

/* New set of the relevant objects inside disk_v, in the reverse of the
 * depth-first order in which they are found. */
obj_set_t* range_query(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v, query_t* q);
void range_query_sub(node_t* node_v, disk_t* disk_v, obj_set_t*& obj_set_v, query_t* q);

/* Adds every relevant object below node_v, without geometric tests. */
void retrieve_sub_tree(node_t* node_v, obj_set_t*& obj_set_v, query_t* q);

/* Filters; each removal gives back one object-set entry. */
void refine_region(obj_set_t* obj_set_v, disk_t* disk_v);     /* drops distance == radius */
void obj_filter_range(obj_set_t*& O_t, disk_t* disk_v);       /* drops distance > radius */
void obj_exclusion_disk(obj_set_t* obj_set_v, disk_t* disk_v); /* drops max distance < radius */

#endif
