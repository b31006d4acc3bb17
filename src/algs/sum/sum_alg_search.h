/*
 * Working state and shared loop of the two exact sum-cost searches.  The
 * tree is walked best-first by distance; cost[i] and group[i] hold the
 * cheapest group found for keyword subset i.  markedSet lists the subsets
 * whose group is final, valuedSet those valued by a combination and not yet
 * final.  The two searches differ only in the operations of sum_variant_t.
 */
#ifndef SUM_ALG_SEARCH_H
#define SUM_ALG_SEARCH_H

#include "b_heap.h"
#include "index.h"
#include "irtree.h"
#include "sum_alg.h"

typedef struct sum_search {
    mem_count_t* mem;          /* the counter the search charges */
    query_t* q;                /* the query (not owned) */
    int qSize;                 /* number of query keywords */
    unsigned int powerSetSize; /* 2^qSize - 1: word and index of the full set */
    double* A;                 /* keyword i of the query is A[i] */
    double* cost;              /* powerSetSize + 1 sums; +inf until valued */
    obj_set_t** group;         /* powerSetSize + 1 groups; null until valued */
    bit_set_t* markedSet;      /* subsets whose group is final */
    bit_set_t* valuedSet;      /* subsets valued by a combination, not final */
    b_heap_t* U;               /* tree nodes and objects by distance */
    int rear;                  /* next free heap slot, never reused */
} sum_search_t;

typedef struct sum_variant {
    /* the word of the query keywords present below a tree node */
    bit_node_t* (*node_word)(sum_search_t* s, node_t* node_v);
    /* processes a popped object at distance d whose word is ks, after the
     * finalisation walk; true when the search is over */
    bool (*take_object)(sum_search_t* s, obj_t* obj_v, double d, bit_node_t* ks);
    bool skip_unrelated_objects; /* leaf children without query keywords are skipped */
} sum_variant_t;

obj_set_t* sum_search_run(mem_count_t* mem, const IRTree_t* tree, query_t* q, const sum_variant_t* variant);

bit_node_t* sum_search_obj_word(sum_search_t* s, obj_t* obj_v);
void sum_search_set_single(sum_search_t* s, unsigned int i, obj_t* obj_v);
bool sum_search_combine(sum_search_t* s, unsigned int i, unsigned int unionKey, obj_t* obj_v, double d);
void sum_search_list_valued(sum_search_t* s, unsigned int i);

#endif
