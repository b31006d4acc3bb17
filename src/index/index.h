/*
 * The index a query reads: the IR-tree header, the dataset the tree holds
 * and the dataset's keyword frequencies.  The index's maker owns the
 * dataset and the frequencies; the tree's nodes belong to the index and go
 * with release_IRTree, which gives the tree's counter back all that the
 * nodes charged it.  Searches take the index read-only.
 */
#ifndef INDEX_H
#define INDEX_H

#include "dataset.h"
#include "key_freq.h"
#include "mem_count.h"
#include "tree_blocks.h"

struct node;

/* The IR-tree header; its nodes are node_t (node.h). */
typedef struct IRTree {
    int dim;           /* number of dimensions */
    struct node* root; /* root node */
    int height;        /* root splits while building; 0 for a loaded tree */
    int obj_n;         /* objects indexed */
    int inner_n;       /* inner nodes */
    int leaf_n;        /* leaves */
    mem_count_t mem;   /* bytes its nodes, inner rectangles and inverted files hold, and their peak */
    mem_count_t* keys_mem; /* the counter of the keyword lists it makes: its own objects', and those an update gathers */
    tree_blocks_t blocks; /* what a loaded tree's nodes are cut from; they go with the tree */
    int obj_seq_n;     /* every object's number (obj_t.seq) is below this */
    int node_seq_n;    /* every node's number (node_t.seq) is below this */
    unsigned int change_n; /* insertions so far: caches of the inverted files are stale once it moves */
} IRTree_t;

typedef struct index {
    IRTree_t tree;          /* the tree header */
    data_t* data;           /* the dataset the tree holds (not owned) */
    const key_freq_t* freq; /* keyword entries per keyword of the dataset (not owned) */
} index_t;

#endif
