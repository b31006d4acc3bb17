/*
 * Keyword nearest-neighbour search over an IR-tree: the object
 * holding a keyword nearest to a point, optionally among the objects whose
 * rectangle meets a disk.  The tree is only read; the result is the tree's
 * own object record.
 */
#ifndef NN_SEARCH_H
#define NN_SEARCH_H

#include "data_struct.h"
#include "index.h"

/* Null when no object qualifies.  Among objects at the least distance the
 * first one examined (heap order of nodes, position order in a leaf) wins. */
obj_t* const_NN_key(mem_count_t* mem, const IRTree_t* tree, loc_t* loc_v, double key, disk_t* disk_v);

#endif
