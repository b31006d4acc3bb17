/*
 * Coverage test and the distance-constrained depth-first cover search.  The
 * search branches on the keyword at the plain shape's root of the inverted
 * file, takes the covered keywords out in place and puts the same nodes back,
 * so on every return the inverted file holds exactly the nodes it held on
 * entry.  The first cover found is returned, not the smallest.
 */
#include <cstddef>

#include "feasible_set.h"
#include "geometry.h"
#include "irtree.h"
#include "keyword_set.h"
#include "query_limit.h"
#include "records.h"

bool FeasibilityCheck(kw_masks_t* mk, obj_set_t* O_t, psi_t* psi)
{
    return is_covered_obj_set(mk, O_t, psi);
}

bool check_dist_constraint(obj_set_t* obj_set_v, obj_t* obj_v, obj_t* o, double d, int dim)
{
    /* Strict comparisons: a distance of exactly d passes. */
    if (calc_dist_obj(o, obj_v, dim) > d)
        return false;
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next)
        if (calc_dist_obj(e->obj_v, obj_v, dim) > d)
            return false;
    return true;
}

obj_set_t* const_feasible_set(mem_count_t* mem, kw_masks_t* mk, obj_set_t* O_t, psi_t* psi, obj_t* o, double d, int dim,
                              query_limit_t* limit)
{
    bst_t* IF_v = const_IF(mem, mk, O_t, psi);
    obj_set_t* S_0 = alloc_obj_set(mem);
    obj_set_t* S = const_feasible_set_sub(IF_v, S_0, o, d, dim, limit);
    release_IF(IF_v);
    release_obj_set(S_0);
    return S;
}

obj_set_t* const_feasible_set_sub(bst_t* IF_v, obj_set_t* S_0, obj_t* o, double d, int dim, query_limit_t* limit)
{
    if (IF_v->node_n == 0)
        return alloc_obj_set(IF_v->mem);
    /* The plain shape's root node keeps its object list while it is taken
     * out and put back. */
    bst_node_t* branch = bst_plain_root(IF_v);
    for (obj_node_t* e = IF_holders(branch)->head->next; e != NULL && !query_limit_reached(limit); e = e->next) {
        obj_t* obj_v = e->obj_v;
        if (!check_dist_constraint(S_0, obj_v, o, d, dim))
            continue;
        bst_node_list_t* list = update_IF_obj(IF_v, obj_v);
        add_obj_set_entry(obj_v, S_0);
        obj_set_t* S = const_feasible_set_sub(IF_v, S_0, o, d, dim, limit);
        remove_obj_set_entry(S_0);
        restore_IF_bst_node_list(IF_v, list);
        release_bst_node_list(IF_v->mem, list);
        if (S != NULL) {
            /* Pushed after the deeper levels: outermost choice first. */
            add_obj_set_entry(obj_v, S);
            return S;
        }
    }
    return NULL;
}
