/*
 * Revised node-set searches pivoting on the query keyword that is rarest in
 * the dataset: every answer holds an object with that keyword.  The exact
 * search serves the measures 1, 2, 5, 6 and 7 only; the driver rejects it
 * with any other measure before any query is run.
 */
#ifndef KORR_ALG_NEW_H
#define KORR_ALG_NEW_H

#include "data_struct.h"
#include "index.h"
#include "search_stat.h"

obj_set_t* Korr_Appro2_new(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure,
                           const key_freq_t* key_freq);
obj_set_t* Korr_Exact_new(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure,
                          const key_freq_t* key_freq);

#endif
