/*
 * The run-wide globals, written by the driver in the order of a run and read
 * everywhere: the tree header, the statistics record (declared with its
 * counters in data_struct.h), the cost measure, the dataset and its keyword
 * frequencies.  They are defined in globals.cpp, so every layer links
 * without the driver.
 */
#ifndef GLOBALS_H
#define GLOBALS_H

#include "data_struct.h"
#include "dataset.h"
#include "key_freq.h"

/* The IR-tree header; its nodes are the index's (irtree.h). */
typedef struct IRTree {
    int dim;           /* number of dimensions */
    struct node* root; /* root node */
    int height;        /* root splits while building; 0 for a loaded tree */
    int obj_n;         /* objects indexed */
    int inner_n;       /* inner nodes */
    int leaf_n;        /* leaves */
} IRTree_t;

extern IRTree_t IRTree_v;              /* the tree of the run */
extern int cost_tag;                   /* cost measure 1..8 */
extern data_t* data_v;                 /* the dataset */
extern key_freq_t* key_freq_v;         /* keyword entries per keyword of the dataset */

#endif
