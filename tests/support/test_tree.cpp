/*
 * Definition of the fixtures' tree and counters declared in test_tree.h.
 */
#include "test_tree.h"

IRTree_t test_tree;
mem_count_t test_mem;
search_stat_t test_stat;
