/*
 * The objects of a leaf read from a tree file: the objects, then their
 * keyword nodes (heads first), share one tree block, and the leaf's
 * rectangles another; only the keyword nodes after the heads are counted.
 */
#ifndef LOADED_LEAF_H
#define LOADED_LEAF_H

#include "irtree.h"

/* Gives the counts of a leaf's objects, read or adopted, back to keys_mem
 * as release_k_list does; their memory goes with the tree's blocks or the
 * adopting dataset. */
void release_loaded_leaf(mem_count_t* keys_mem, node_t* leaf);

#endif
