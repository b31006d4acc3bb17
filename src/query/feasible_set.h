/*
 * Building blocks for constructing and testing feasible sets: object sets
 * whose objects together hold every keyword of a keyword set.  Objects are
 * never copied or owned here; every set refers to the dataset's objects.
 * The searches here walk an object set's inverted file (feasible_if.h).
 */
#ifndef FEASIBLE_SET_H
#define FEASIBLE_SET_H

#include "data_struct.h"
#include "feasible_if.h"
#include "index.h"
#include "query_limit.h"

/* Coverage test. */
bool FeasibilityCheck(kw_masks_t* mk, obj_set_t* O_t, psi_t* psi);

/* Distance-constrained depth-first cover search, stopped at the query's limits. */
bool check_dist_constraint(obj_set_t* obj_set_v, obj_t* obj_v, obj_t* o, double d, int dim);
obj_set_t* const_feasible_set(mem_count_t* mem, kw_masks_t* mk, obj_set_t* O_t, psi_t* psi, obj_t* o, double d, int dim,
                              query_limit_t* limit);
obj_set_t* const_feasible_set_sub(bst_t* IF_v, obj_set_t* S_0, obj_t* o, double d, int dim,
                                  query_limit_t* limit);

/* Approximate construction around an owner. */
obj_set_t* ConstructFeasibleSet_Appro(mem_count_t* mem, const IRTree_t* tree, obj_t* o, query_t* q);

#endif
