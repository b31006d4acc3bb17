/*
 * The tree that the single-tree fixtures build, load and search.  A test
 * that needs trees side by side keeps index values of its own instead.
 */
#ifndef TEST_TREE_H
#define TEST_TREE_H

#include "index.h"

extern IRTree_t test_tree; /* built by ref_build_tree, build_IRTree or read_tree in a test */

#endif
