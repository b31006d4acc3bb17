/*
 * Exact best-first search over sets of IR-tree nodes.  A node set above the
 * leaf level is replaced by the node sets made of one non-empty child group
 * of each of its nodes, generated one at a time; a node set of leaves is
 * searched object by object.  The queue orders node sets by a lower bound
 * of the cost of any answer drawn from them.
 */
#ifndef KORR_EXACT_H
#define KORR_EXACT_H

#include "data_struct.h"
#include "data_struct2.h"
#include "index.h"
#include "irtree.h"
#include "korr_exact_cns.h"
#include "korr_exact_objset.h"
#include "node_relevance.h"

double calc_minDist_node(node_t* node_v1, node_t* node_v2, int dim);
double calc_low_cost(cns_t* cns_v, query_t* q, int measure);

/* Child groups of one node. */
cns_list_t* const_L1_apriori(mem_count_t* mem, node_t* node_v, query_t* q, double cost);
node_t* join_check(cns_t* cns_v1, cns_t* cns_v2);
cns_list_t* reformat_cns_list_set(cns_list_set_t* cns_list_set_v);
cns_list_t* get_cns_list_apriori(mem_count_t* mem, node_t* node_v, int list_n, double cost, query_t* q, int measure);

/* Under the query limits (query_limit.h) a search that reaches one returns
 * its best set so far. */
obj_set_t* Korr_Exact(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure);

#endif
