/*
 * The dataset: one contiguous array of objects in file order, owned for the
 * whole run.  Objects own their rectangle (dim ranges with min == max) and
 * their keyword list, or, for a dataset loaded from files, share two blocks
 * that the dataset owns.  Only the keyword entries are counted, in the
 * counter the dataset was made with.
 */
#ifndef DATASET_H
#define DATASET_H

#include "data_struct.h"

typedef struct data {
    int dim;         /* coordinates per object */
    int obj_n;       /* number of objects */
    obj_t* obj_v;    /* contiguous array of obj_n objects */
    range* MBR_block;    /* every object's rectangle, dim ranges each, when loaded from files; else null */
    k_node_t* key_block; /* every keyword list (obj_n heads, then the entries), when loaded; else null */
    long key_n;          /* entries of key_block, counted when loaded (lists may since hold fewer) */
    mem_count_t* mem;    /* the counter its keyword entries charge */
} data_t;

/* A dataset of num zeroed objects whose keyword entries will charge mem. */
data_t* alloc_data(mem_count_t* mem, int num);
void alloc_obj(obj_t* obj_v, int dim);
void release_data(data_t* data_v);

#endif
