/*
 * Keyword lists: a dummy head (key 0) followed by the entries; add_keyword_entry
 * appends at the given tail.  Every entry is counted in the counter each
 * call names, which must be the one the list's entries were charged to.
 * Also the printing of a point.
 */
#ifndef K_LIST_H
#define K_LIST_H

#include <cstdio>

#include "data_struct.h"

void add_keyword_entry(mem_count_t* mem, k_node_t*& k_node_v, double key);
void copy_k_list(mem_count_t* mem, k_node_t* k_head1, k_node_t* k_head2);
void print_k_list(k_node_t* k_head, FILE* o_fp);
void release_k_list(mem_count_t* mem, k_node_t* k_node_v);

void print_loc(loc_t* loc_v, FILE* o_fp);

#endif
