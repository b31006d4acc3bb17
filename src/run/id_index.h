/*
 * Lookup of a dataset's objects by id.  Ids that number the records in
 * order from the least one need no table; other ids that span a range of at
 * most a few times the object count are looked up in a table indexed by id,
 * the rest by binary search over the records sorted by id.
 */
#ifndef ID_INDEX_H
#define ID_INDEX_H

#include "dataset.h"

typedef struct id_index {
    const data_t* data_v; /* the dataset indexed (not owned) */
    long long min_id;     /* least id */
    bool in_order;        /* record k has the id min_id + k: neither slot nor sorted is used */
    int* slot;            /* table: record of id min_id + k at k, or -1; null when sorted is used */
    long long slot_n;     /* entries of slot */
    int* sorted;          /* records by ascending id; null when slot is used */
} id_index_t;

/* Builds the index; false when two records share an id, with the positions
 * of two such records (first < second) in first and second. */
bool build_id_index(id_index_t* idx, const data_t* data_v, int* first, int* second);
int find_id_listed(const id_index_t* idx, int id);
/* The position of the record with this id, or -1. */
static inline int find_id(const id_index_t* idx, int id)
{
    long long k = id - idx->min_id;
    if (idx->in_order)
        return k >= 0 && k < idx->data_v->obj_n ? (int)k : -1;
    return find_id_listed(idx, id);
}
/* Where find_id will look for the id, fetched into the cache. */
static inline void prefetch_id(const id_index_t* idx, int id)
{
    long long k = id - idx->min_id;
    if (idx->slot != NULL && k >= 0 && k < idx->slot_n)
        __builtin_prefetch(&idx->slot[k]);
}
void release_id_index(id_index_t* idx);

#endif
