/*
 * Lookup of a dataset's objects by id.  Ids that span a range of at most a
 * few times the object count are looked up in a table indexed by id, others
 * by binary search over the records sorted by id.
 */
#ifndef ID_INDEX_H
#define ID_INDEX_H

#include "dataset.h"

typedef struct id_index {
    const data_t* data_v; /* the dataset indexed (not owned) */
    long long min_id;     /* least id */
    int* slot;            /* table: record of id min_id + k at k, or -1; null when sorted is used */
    long long slot_n;     /* entries of slot */
    int* sorted;          /* records by ascending id; null when slot is used */
} id_index_t;

/* Builds the index; false when two records share an id, with the positions
 * of two such records (first < second) in first and second. */
bool build_id_index(id_index_t* idx, const data_t* data_v, int* first, int* second);
/* The position of the record with this id, or -1. */
int find_id(const id_index_t* idx, int id);
void release_id_index(id_index_t* idx);

#endif
