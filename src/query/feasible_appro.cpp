/*
 * Approximate feasible set around an owner: every query keyword the owner
 * lacks comes from its nearest holder among the objects no farther from the
 * query location than the owner.  The result lists the owner last; an object
 * nearest for several keywords stays in it once per keyword.
 */
#include <cstddef>

#include "feasible_set.h"
#include "geometry.h"
#include "index.h"
#include "k_list.h"
#include "keyword_set.h"
#include "nn_search.h"
#include "records.h"

obj_set_t* ConstructFeasibleSet_Appro(mem_count_t* mem, const IRTree_t* tree, obj_t* o, query_t* q)
{
    obj_set_t* S = alloc_obj_set(mem);
    add_obj_set_entry(o, S);
    loc_t* loc_o = get_obj_loc(o, q->loc_v->dim);
    /* The closed disk: a holder exactly on the circle counts. */
    disk_t* disk_v = const_disk(mem, q->loc_v, calc_dist_loc(loc_o, q->loc_v));
    k_node_t* missing = key_exclusion(mem, q->psi_v->k_head, o->k_head);
    for (k_node_t* k = missing->next; k != NULL; k = k->next) {
        obj_t* holder = const_NN_key(mem, tree, loc_o, k->key, disk_v);
        if (holder == NULL) {
            release_obj_set(S);
            S = NULL;
            break;
        }
        add_obj_set_entry(holder, S);
    }
    release_loc(loc_o);
    release_disk(disk_v);
    release_key_exclusion(mem, missing);
    return S;
}
