/*
 * Operations on the node-set records of the exact node-set search: node
 * sets (cns), lists of node sets and lists of such lists.  Adding always
 * links right after the dummy head.  A set owns its node_list entries but
 * not the tree nodes, a list owns its sets, a list set owns its lists; the
 * accounted sizes of all of them are kept in the counter each was made
 * with.
 */
#ifndef KORR_EXACT_CNS_H
#define KORR_EXACT_CNS_H

#include "data_struct.h"
#include "data_struct2.h"
#include "irtree.h"

/* Node sets. */
cns_t* alloc_cns(mem_count_t* mem);
void add_cns_entry(cns_t* cns_v, node_t* node_v);
cns_t* copy_cns(mem_count_t* mem, cns_t* cns_v);
void append_cns(cns_t* cns_v1, cns_t* cns_v2);
bool has_same_content_cns(cns_t* cns_v1, cns_t* cns_v2);
void release_cns(cns_t* cns_v);

/* Lists of node sets. */
cns_list_t* alloc_cns_list(mem_count_t* mem);
void add_cns_list_entry(cns_list_t* cns_list_v, cns_t* cns_v);
bool is_existing_cns(cns_list_t* cns_list_v, cns_t* cns_v);
void release_cns_list(cns_list_t* cns_list_v);

/* Lists of node-set lists. */
cns_list_set_t* alloc_cns_list_set(mem_count_t* mem);
void release_cns_list_set(cns_list_set_t* cns_list_set_v);

/* True when every query keyword is in the inverted file of some node. */
bool is_covered_cns(cns_t* cns_v, query_t* q);

#endif
