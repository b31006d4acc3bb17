/*
 * Operations on keyword lists and keyword sets: the keyword tests of objects
 * and object sets, exclusion, intersection, relevance counts, the keywords
 * a set leaves uncovered and the rarest keyword.  Results are new lists or sets owned by the caller; only
 * psi_exclusion(psi, obj) edits its argument, and const_psi adopts its list.
 */
#ifndef KEYWORD_SET_H
#define KEYWORD_SET_H

#include "data_struct.h"
#include "error.h"
#include "key_freq.h"
#include "keyword_mask.h"

/* Keyword tests of objects and object sets against single keywords and
 * whole queries.  The tests given a mask record (keyword_mask.h; null:
 * none) answer keywords of its current list by a bit test; the ones given
 * a query use the query's record. */
bool has_key_obj(kw_masks_t* mk, obj_t* obj_v, double key);
bool is_relevant_obj(obj_t* obj_v, query_t* q);
bool is_covered_obj_set(obj_set_t* obj_set_v, query_t* q);

/* The makers below charge what they make to mem; psi_exclusion(mem, psi,
 * obj) gives back the entries it takes from psi to psi's own counter. */
psi_t* const_psi(mem_count_t* mem, k_node_t* k_head);
psi_t* copy_psi(mem_count_t* mem, psi_t* psi_v);
k_node_t* key_exclusion(mem_count_t* mem, k_node_t* k_head1, k_node_t* k_head2);
/* Releases a list made by key_exclusion, its counted head included. */
void release_key_exclusion(mem_count_t* mem, k_node_t* k_head);
psi_t* psi_exclusion(mem_count_t* mem, psi_t* psi_v1, psi_t* psi_v2);
psi_t* psi_exclusion(mem_count_t* mem, kw_masks_t* mk, psi_t* psi_v1, obj_t* obj_v);
psi_t* key_intersection(mem_count_t* mem, k_node_t* k_head1, k_node_t* k_head2);
int number_intersection(k_node_t* k_head1, k_node_t* k_head2);
int is_relevant_obj(kw_masks_t* mk, obj_t* obj_v, psi_t* psi_v);
psi_t* uncover_keyword(mem_count_t* mem, query_t* q, obj_set_t* obj_set_v);
bool is_covered_obj_set(kw_masks_t* mk, obj_set_t* obj_set_v, psi_t* psi_v);
/* The keyword of psi_v with the fewest entries in key_freq, the first of
 * equal ones; every keyword of psi_v must be in key_freq (query_keywords_known),
 * which debug builds assert and release builds take for granted, leaving
 * any other out. */
double findMostInfreqKey(psi_t* psi_v, const key_freq_t* key_freq);
/* False, err filled (ERR_KEYWORD, naming it), when a keyword of psi_v has
 * no entry in key_freq: no object holds it. */
bool query_keywords_known(psi_t* psi_v, const key_freq_t* key_freq, mexo_error_t* err);

#endif
