/*
 * A range query narrowed at once by two more disks: the set that
 * range_query on one disk followed by obj_filter_range on the two others
 * gives, with the same counter changes, without making the entries the
 * filters would drop.  A subtree inside the searched disk that cannot hold
 * a kept object is only counted, from the number of relevant objects below
 * each node, which the query's mask record keeps per node for its current
 * keyword list.
 */
#ifndef RANGE_KEPT_H
#define RANGE_KEPT_H

#include "data_struct.h"
#include "index.h"
#include "irtree.h"

obj_set_t* range_query_kept(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v, query_t* q, disk_t* keep_1, disk_t* keep_2);

#endif
