/*
 * Object-set search inside a node set of leaves: levelled lists of object
 * groups (obj_set_list) and the search for the cheapest covering
 * combination of one group per leaf.  An entry owns its object set.  Every
 * header and entry accounts 32 in the counter it was made with.
 */
#ifndef KORR_EXACT_OBJSET_H
#define KORR_EXACT_OBJSET_H

#include "data_struct.h"
#include "data_struct2.h"
#include "irtree.h"
#include "search_stat.h"

/* Levelled lists of object sets. */
obj_set_list_t* alloc_obj_set_list(mem_count_t* mem);
void add_obj_set_list_entry(obj_set_list_t* list, obj_set_t* set);
void release_obj_set_list(obj_set_list_t* list);
void reformat_obj_set_list(obj_set_list_t* list);

/* Object-set helpers of the level-wise group building. */
void append_obj_set(obj_set_t* obj_set_v1, obj_set_t* obj_set_v2);
obj_t* join_check_obj_set(obj_set_t* obj_set_v1, obj_set_t* obj_set_v2);
bool is_existing_obj_set(obj_set_list_t* list, obj_set_t* set);

/* The search. */
obj_set_list_t* get_obj_set_list_apriori(mem_count_t* mem, node_t* leaf_node_v, double cost, query_t* q, int measure,
                                         int len_bound);
obj_set_t* exhaustive_node_set_search(mem_count_t* mem, search_stat_t* stat, cns_t* cns_v, double cost, query_t* q,
                                      int measure);

#endif
