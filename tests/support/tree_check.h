/*
 * Whole-tree invariant checker for the IR-tree, shared by every test that
 * builds or loads a tree.  check_tree walks the whole tree and returns the
 * first broken invariant as text, or an empty string for a sound tree.
 */
#ifndef TREE_CHECK_H
#define TREE_CHECK_H

#include <string>
#include <vector>

#include "irtree.h"

/* Checks, over every node:
 *  - root without parent; every inner entry's child has parent, loc and
 *    level agreeing with its slot; all leaves at level 0 and one depth;
 *  - each inner entry's rectangle equals its child's covering rectangle, and
 *    each leaf entry's rectangle is the object's own MBR (shared pointer);
 *  - a non-root node holds 13..32 entries, the root 0..32 as a leaf and
 *    2..32 as an inner node (only when check_fill is true);
 *  - inner_n, leaf_n and obj_n of the header agree with the nodes walked;
 *  - the inverted file is a well-formed search tree (links, node_n, order,
 *    distinct keys) and bit i of keyword w's word is set exactly when entry i
 *    leads to an object holding w, no word is 0, no bit beyond num is set. */
std::string check_tree(const IRTree_t& tree, bool check_fill = true);

/* The leaf entries' objects in breadth-first order, entries in slot order. */
std::vector<obj_t*> leaf_objects(const IRTree_t& tree);

#endif
