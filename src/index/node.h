/*
 * The IR-tree's node: up to M entries with their rectangles and the
 * node's inverted file.  Leaves point to the objects and share their
 * rectangles; inner entries own a rectangle equal to the child's covering
 * rectangle, and a node is always its parent's entry at position loc.
 */
#ifndef NODE_H
#define NODE_H

#include <cstdint>

#include "data_struct.h"
#include "if_table.h"

/* Accounted sizes in bytes (fixed figures, independent of sizeof()). */
#define SIZE_NODE 48          /* IR-tree node header */

static const int M = 32; /* most entries of a node; arrays hold M + 1 so a split can overflow by one */
static const int m = 20; /* larger split group; the smaller one gets M - m + 1 = 13 */

typedef struct node {
    int num;            /* number of entries, 0..M */
    int loc;            /* position in the parent's arrays (0 for the root) */
    int level;          /* 0 for a leaf */
    int dim;            /* coordinates of every rectangle here: the tree's dimension */
    struct node* parent;/* null for the root */
    void** child;       /* M + 1 entries: obj_t* in a leaf, node_t* otherwise */
    range** MBRs;       /* M + 1 rectangles, one per entry */
    range* MBR_block;   /* a built inner node's entry rectangles, M + 1 of dim ranges in one block
                           (MBRs[i] points to its i-th); null where each is allocated alone */
    IF_entry_t* if_v;   /* inverted file: if_n entries, keyword -> word of entry positions, strictly
                           ascending by keyword, one allocation (null when empty or in if_tab) */
    int if_n;           /* entries in if_v */
    int seq;            /* the node's number among its tree's, from 0 (keyword_mask.h finds its entry
                           by it); a split's first half keeps the old node's */
    if_table_t if_tab;  /* the inverted file's entries while objects are inserted; else closed */
    long if_charged;    /* bytes the tree counter holds for the inverted file: its header and entries */
    long rects_charged; /* bytes the tree counter holds for the entry rectangles (inner nodes) */
    bool objs_adopted;      /* a loaded leaf whose objects and their rectangles belong to a dataset */
    bool if_in_blocks;      /* if_v is cut from the tree's blocks (tree_blocks.h), not malloc'ed */
} node_t;

/* A node agrees with its parent: the parent's entry at the node's loc is
 * the node (always true of the root). */
static inline bool is_in_parent_slot(node_t* n)
{
    return n->parent == NULL || (n->loc >= 0 && n->loc < n->parent->num && n->parent->child[n->loc] == n);
}

#endif
