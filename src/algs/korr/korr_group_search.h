/*
 * Depth-first enumeration of the groups around one pivot of the revised
 * exact search.  The partners are copied once per pivot into compact
 * arrays (distance to q, id, point, query-keyword mask), and each depth
 * filters its parent's candidate array instead of walking object lists.
 * The memory counters see what the list-based enumeration held.
 */
#ifndef KORR_GROUP_SEARCH_H
#define KORR_GROUP_SEARCH_H

#include "data_struct.h"

/* Tries every partner of the pivot among S (sorted by distance to q, each
 * entry's dist holding it); a strictly cheaper group replaces curGroup and
 * curCost. */
void enumrateBestGroup(mem_count_t* mem, int measure, obj_set_t* S, obj_t* pivot, double d_p_q, double& curCost,
                       obj_set_t*& curGroup, query_t* q);

#endif
