/*
 * Exact feasible set for one owner: the pairs of the pair tree are tried in
 * ascending distance as the diameter pair, and the first triple that can be
 * completed within its distances gives the answer.  A returned set may hold
 * the owner more than once; the query-location object never enters one.
 * Every temporary set, disk, point and keyword set is released on every path.
 */
#include <algorithm>
#include <cstdlib>

#include "costenum.h"
#include "geometry.h"
#include "globals.h"
#include "irtree.h"
#include "k_list.h"
#include "keyword_set.h"
#include "range_kept.h"
#include "range_query.h"
#include "records.h"
#include "triple.h"

/* The query keywords held by none of the triple's members, in query order. */
static psi_t* remaining_keywords(tri_t* triplet_v, query_t* q)
{
    k_node_t* less_o = key_exclusion(q->psi_v->k_head, triplet_v->o->k_head);
    k_node_t* less_o_1 = key_exclusion(less_o, triplet_v->o_1->k_head);
    k_node_t* less_o_2 = key_exclusion(less_o_1, triplet_v->o_2->k_head);
    release_key_exclusion(less_o);
    release_key_exclusion(less_o_1);
    return const_psi(less_o_2);
}

/* Relevant objects within radius_1 of the query location and within radius_2
 * of both pair members; the tree is searched on the smaller of the two disks
 * around the query location and around o_1. */
static obj_set_t* triple_region(tri_t* triplet_v, query_t* q, double radius_2)
{
    double radius_1 = dist_obj_query(triplet_v->o, q);
    disk_t* disk_v1 = const_disk(q->loc_v, radius_1);
    disk_t* disk_v2 = disk_around_obj(triplet_v->o_1, radius_2);
    disk_t* disk_v3 = disk_around_obj(triplet_v->o_2, radius_2);
    /* Strict: on equal radii the query disk is searched. */
    if (radius_1 > radius_2)
        std::swap(disk_v1, disk_v2);
    obj_set_t* O_t = range_query_kept(disk_v1, q, disk_v2, disk_v3);
    release_disk(disk_v1);
    release_disk(disk_v2);
    release_disk(disk_v3);
    return O_t;
}

obj_set_t* AchievabilityCheck(tri_t triplet_v, query_t* q)
{
    psi_t* psi_v = remaining_keywords(&triplet_v, q);
    if (psi_v->key_n == 0) {
        release_psi(psi_v);
        return const_obj_set(&triplet_v);
    }
    double radius_2 = calc_dist_obj(triplet_v.o_1, triplet_v.o_2);
    obj_set_t* O_t = triple_region(&triplet_v, q, radius_2);
    obj_set_t* S = NULL;
    if (FeasibilityCheck(O_t, q->psi_v)) {
        stat_v.O_t_size_sum += O_t->obj_n;
        S = const_feasible_set(O_t, psi_v, triplet_v.o, radius_2);
        if (S != NULL) {
            add_triple_entries(S, &triplet_v);
            stat_v.psi_n_sum += psi_v->key_n;
        }
    }
    release_psi(psi_v);
    release_obj_set(O_t);
    return S;
}

/* Under measure 2: a set within the owner's distance of the query location,
 * of the owner and of each other costs exactly the owner's distance. */
static obj_set_t* achievable_at_owner_distance(obj_t* o, query_t* q)
{
    obj_t* o_q = alloc_query_loc_obj(q);
    tri_t triplet_v = {o, o, o_q};
    obj_set_t* S = AchievabilityCheck(triplet_v, q);
    stat_v.achi_sum += 1;
    release_query_loc_obj(o_q);
    return S;
}

obj_set_t* ConstructFeasibleSet_Exact(obj_t* o, query_t* q, bst_t* obj_pair)
{
    if (cost_tag == 2) {
        obj_set_t* S = achievable_at_owner_distance(o, q);
        if (S != NULL)
            return S;
    }
    for (bst_node_t* x = bst_get_min(obj_pair->root); x != NULL; x = bst_successor(x)) {
        /* A pair closer together than the owner is to one of them cannot be
         * the diameter pair of a set holding the owner. */
        double d_o_far = std::max(calc_dist_obj(o, x->obj_v1), calc_dist_obj(o, x->obj_v2));
        if (x->key < d_o_far)
            continue;
        tri_t triplet_v = {o, x->obj_v1, x->obj_v2};
        obj_set_t* S = AchievabilityCheck(triplet_v, q);
        stat_v.achi_sum += 1;
        if (S != NULL)
            return S;
    }
    return NULL;
}
