/*
 * The IR-tree: an R-tree of fan-out M whose every node carries an inverted
 * file from keyword to the word of entry positions below which the keyword
 * occurs.  Leaves point to the objects and share their rectangles; inner
 * entries own a rectangle equal to the child's covering rectangle.  The tree
 * counters of stat_v account every node, inner rectangle and inverted-file
 * entry.
 */
#ifndef IRTREE_H
#define IRTREE_H

#include "bst.h"
#include "data_struct.h"

static const int M = 32; /* most entries of a node; arrays hold M + 1 so a split can overflow by one */
static const int m = 20; /* larger split group; the smaller one gets M - m + 1 = 13 */

typedef struct node {
    int num;            /* number of entries, 0..M */
    int loc;            /* position in the parent's arrays (0 for the root) */
    int level;          /* 0 for a leaf */
    struct node* parent;/* null for the root */
    void** child;       /* M + 1 entries: obj_t* in a leaf, node_t* otherwise */
    range** MBRs;       /* M + 1 rectangles, one per entry */
    bst_t* bst_v;       /* inverted file: keyword -> word of entry positions */
} node_t;

typedef struct IRTree {
    int dim;       /* number of dimensions */
    int split_opt; /* always 0: quadratic split */
    node_t* root;  /* root node */
    int height;    /* root splits while building; 0 for a loaded tree */
    int obj_n;     /* objects indexed */
    int inner_n;   /* inner nodes */
    int leaf_n;    /* leaves */
} IRTree_t;

extern IRTree_t IRTree_v;

#endif
