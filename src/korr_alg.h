/*
 * Nearest-neighbour approximations (algorithms 4 and 5) and the small
 * operations they share with the node-set searches.  Each algorithm returns
 * a new object set owned by the caller, or null when some query keyword has
 * no holder.  Candidate sets are scored with the run's cost_tag.
 */
#ifndef KORR_ALG_H
#define KORR_ALG_H

#include "data_struct.h"

/* The per-keyword nearest holders of the query location, one entry per
 * keyword in reverse keyword order (duplicates kept). */
obj_set_t* Korr_Appro1(query_t* q);

/* The cheapest per-keyword nearest-neighbour set built around the query
 * location and around every object holding the critical keyword. */
obj_set_t* Korr_Appro2(query_t* q);

/* De-duplicates obj_set_v in place, then returns the first keyword of its
 * farthest object that is a query keyword held by no other object. */
double find_critical_keyword(obj_set_t* obj_set_v, query_t* q);

bool is_contained_query(query_t* q, double key);
bool is_contained_obj_set(obj_set_t* obj_set_v, double key);

#endif
