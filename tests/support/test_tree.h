/*
 * The tree that the single-tree fixtures build, load and search, with the
 * query counter and the search statistics their records and searches
 * charge.  A test that needs trees side by side keeps index values and
 * counters of its own instead.
 */
#ifndef TEST_TREE_H
#define TEST_TREE_H

#include "index.h"
#include "mem_count.h"
#include "search_stat.h"

extern IRTree_t test_tree;      /* built by ref_build_tree, build_IRTree or read_tree in a test */
extern mem_count_t test_mem;    /* the query counter of the fixtures' datasets, queries and searches */
extern search_stat_t test_stat; /* the statistics of the fixtures' searches */

/* Zero counters, as a fresh run starts. */
inline void reset_test_counters()
{
    test_mem = mem_count_t{};
    test_stat = search_stat_t{};
}

#endif
