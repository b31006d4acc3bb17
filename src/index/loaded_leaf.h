/*
 * The objects of a leaf read from a tree file: the objects, then their
 * keyword nodes (heads first), share one tree block, and the leaf's
 * rectangles another; only the keyword nodes after the heads are counted.
 */
#ifndef LOADED_LEAF_H
#define LOADED_LEAF_H

#include "irtree.h"

/* Frees the objects read_tree made for a leaf, with their keyword lists and
 * rectangles (lowering the counters as release_k_list does); adopted
 * objects are only given back to the counters. */
void release_loaded_leaf(mem_count_t* keys_mem, node_t* leaf);

#endif
