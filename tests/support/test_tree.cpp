/*
 * Definition of the fixtures' tree declared in test_tree.h.
 */
#include "test_tree.h"

IRTree_t test_tree;
