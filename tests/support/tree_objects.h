/*
 * The objects a tree's leaves hold, for tests that compare trees or check
 * ids and keywords of loaded objects.
 */
#ifndef TREE_OBJECTS_H
#define TREE_OBJECTS_H

#include <vector>

#include "irtree.h"

/* The leaf entries' objects in breadth-first order, entries in slot order. */
std::vector<obj_t*> leaf_objects(const IRTree_t& tree);

#endif
