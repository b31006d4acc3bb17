/*
 * Operations on the core records: points, keyword sets, queries, disks and
 * object sets.  Lists start with a dummy head and adding links at the front,
 * except add_obj_set_entry_sorted (stable ascending dist).  Object sets own
 * their entries, never the objects; points are never counted.  Each maker
 * of a counted record takes the counter it charges first.
 */
#ifndef RECORDS_H
#define RECORDS_H

#include <cstdio>

#include "data_struct.h"

/* Points. */
loc_t* alloc_loc(int dim);
loc_t* get_obj_loc(obj_t* obj_v, int dim);
loc_t* copy_loc(loc_t* loc_v);
void release_loc(loc_t* loc_v);

/* Keyword sets: the header and dummy head count 40 without raising the peak,
 * each entry 24; the release gives back what the set holds. */
psi_t* alloc_psi(mem_count_t* mem);
void add_psi_entry(psi_t* psi_v, double key);
void release_psi(psi_t* psi_v);

/* Queries own their point and keyword set. */
query_t* alloc_query();
void release_query(query_t* q);

/* Disks own their centre. */
disk_t* alloc_disk(mem_count_t* mem, int dim);
void set_disk(disk_t* disk_v, loc_t* loc_v, double radius);
disk_t* const_disk(mem_count_t* mem, loc_t* loc_v, double radius);
disk_t* disk_around_obj(mem_count_t* mem, obj_t* obj_v, double radius, int dim);
void release_disk(disk_t* disk_v);

/* Object sets. */
obj_set_t* alloc_obj_set(mem_count_t* mem);
void add_obj_set_entry(obj_t* obj_v, obj_set_t* obj_set_v);
void add_obj_set_entry_sorted(obj_t* obj_v, obj_set_t* obj_set_v, double dist);
void remove_obj_set_entry(obj_set_t* obj_set_v);
/* Unlinks and frees the entry after prev, giving back its accounted size. */
void remove_obj_set_entry_after(obj_set_t* obj_set_v, obj_node_t* prev);
obj_set_t* copy_obj_set(mem_count_t* mem, obj_set_t* obj_set_v);
bool has_same_content_obj_set(obj_set_t* obj_set_v1, obj_set_t* obj_set_v2);
void remove_identical_obj(obj_set_t* obj_set_v);
void print_obj_set(obj_set_t* obj_set_v, FILE* o_fp);
void release_obj_set(obj_set_t* obj_set_v);
void keep_cheaper_obj_set(obj_set_t* S, double cost, obj_set_t*& curSet, double& curCost);

#endif
