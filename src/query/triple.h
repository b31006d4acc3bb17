/*
 * Owners and triples of the owner-driven searches: a triple is an owner o
 * and a diameter pair (o_1, o_2).  Results are new and owned by the caller;
 * objects are never copied.
 */
#ifndef TRIPLE_H
#define TRIPLE_H

#include "b_heap.h"
#include "data_struct.h"

/* Objects of a set keyed by their distance from the query location. */
b_heap_t* heap_sort_obj_set(mem_count_t* mem, obj_set_t* obj_set_v, query_t* q);

/* Query-location object: a transient object at the query location with an
 * empty keyword list, standing in a triple for distance tests only.  It is
 * the only object with an empty keyword list that ever stands in a triple. */
obj_t* alloc_query_loc_obj(query_t* q);
void release_query_loc_obj(obj_t* o_q);
bool is_query_loc_obj(obj_t* obj_v);

/* Adds o, then o_1, then o_2 to S at the front (S then reads o_2, o_1, o,
 * then the rest), leaving out a query-location object; repeated objects
 * stay.  const_obj_set does so into a new set. */
void add_triple_entries(obj_set_t* S, tri_t* triplet_v);
obj_set_t* const_obj_set(mem_count_t* mem, tri_t* triplet_v);

#endif
