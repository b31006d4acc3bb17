/*
 * Whole-tree integrity check of the IR-tree: walks every node and returns
 * the first broken invariant as text, or an empty string for a sound tree.
 * Run by the tree writer and after loading in debug builds, and by the tests
 * on every tree they build or load.
 */
#ifndef CHECK_TREE_H
#define CHECK_TREE_H

#include <string>

#include "irtree.h"

/* Checks, over every node:
 *  - root without parent; every inner entry's child has parent, loc and
 *    level agreeing with its slot; all leaves at level 0 and one depth;
 *  - every node's number below node_seq_n and every object's below
 *    obj_seq_n, no number given twice;
 *  - each inner entry's rectangle equals its child's covering rectangle, and
 *    each leaf entry's rectangle is the object's own MBR (shared pointer);
 *  - a non-root node holds 13..32 entries, the root 0..32 as a leaf and
 *    2..32 as an inner node (only when check_fill is true);
 *  - inner_n, leaf_n and obj_n of the header agree with the nodes walked;
 *  - the inverted file is in its sorted array (not in a hash table), its
 *    count matching its entries and its keywords strictly ascending, and
 *    bit i of keyword w's word is set exactly when entry i leads to an
 *    object holding w, no word is 0, no bit beyond num is set. */
std::string check_tree(const IRTree_t& tree, bool check_fill = true);

/* Checks tree; a finding goes to standard error after where.  True when
 * the tree is sound. */
bool report_tree_check(const IRTree_t* tree, const char* where);

#endif
