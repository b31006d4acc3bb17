/*
 * Step-wise form of the greedy sum approximation, so that its working state
 * can be inspected between steps.  Invariant after every step: each heap
 * entry's key is its distance divided by its count of mSet keywords, and
 * every slot no longer in play has key -1.
 */
#ifndef SUM_ALG_APPRO_H
#define SUM_ALG_APPRO_H

#include "b_heap.h"
#include "data_struct.h"
#include "index.h"

typedef struct sum_appro {
    mem_count_t* mem; /* the counter the search charges */
    query_t* q;   /* the query (not owned) */
    b_heap_t* U;  /* tree nodes and objects by distance per uncovered keyword */
    int rear;     /* next free heap slot, never reused */
    obj_set_t* V; /* the answer so far; each taken object in front */
    psi_t* mSet;  /* query keywords not yet covered by V */
    psi_t* pSet;  /* mSet as it was before the last object was taken */
} sum_appro_t;

void sum_appro_init(mem_count_t* mem, sum_appro_t* s, const IRTree_t* tree, query_t* q);
bool sum_appro_step(sum_appro_t* s);
/* The covering set, owned by the caller, or null (see sum_alg_appro.cpp). */
obj_set_t* sum_appro_finish(sum_appro_t* s);

#endif
