/*
 * The owners of a pair's candidate set in ascending distance from the
 * query location: the sifts of heap_sort_obj_set's heap (triple.h), so the
 * same order of equal distances, with each key beside its object; counted
 * as that heap for the whole of its life.
 */
#ifndef OWNER_HEAP_H
#define OWNER_HEAP_H

#include <utility>
#include <vector>

#include "data_struct.h"

typedef struct owner_heap {
    std::vector<std::pair<double, obj_t*>> h; /* h[1..rear]: the heap; h[0] unused */
    int rear;                                 /* elements in the heap */
    int counted;                              /* the size counted in mem */
    mem_count_t* mem;                         /* the counter the heap charges */
} owner_heap_t;

/* Queues every object of the set, in the set's order, by its distance to q;
 * the list form takes objects with their distances to q, and counts as a
 * set of the list's objects. */
void owner_heap_fill(mem_count_t* mem, owner_heap_t* oh, obj_set_t* obj_set_v, query_t* q);
void owner_heap_fill_list(mem_count_t* mem, owner_heap_t* oh, const std::vector<std::pair<double, obj_t*>>& objs);

/* Takes the nearest object off (null when empty), with its distance. */
obj_t* owner_heap_pop(owner_heap_t* oh, double& key);

void owner_heap_release(owner_heap_t* oh);

/* What a heap of n objects counts. */
int owner_heap_size(int n);

#endif
