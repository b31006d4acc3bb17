/*
 * Exact feasible set for one owner: the pairs of the pair tree are tried in
 * ascending distance as the diameter pair, and the first triple that can be
 * completed within its distances gives the answer.  A returned set may hold
 * the owner more than once; the query-location object never enters one.
 * Every temporary set, disk, point and keyword set is released on every path.
 * With the search's candidates, a triple whose region misses a query
 * keyword is decided without the tree search, charging the same peak.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "costenum_exact.h"
#include "feasible_set.h"
#include "geometry.h"
#include "irtree.h"
#include "k_list.h"
#include "keyword_mask.h"
#include "measure.h"
#include "keyword_set.h"
#include "query_limit.h"
#include "range_kept.h"
#include "range_query.h"
#include "records.h"
#include "triple.h"

/* The query keywords held by none of the triple's members, in query order. */
static psi_t* remaining_keywords(mem_count_t* mem, tri_t* triplet_v, query_t* q)
{
    k_node_t* less_o = key_exclusion(mem, q->psi_v->k_head, triplet_v->o->k_head);
    k_node_t* less_o_1 = key_exclusion(mem, less_o, triplet_v->o_1->k_head);
    k_node_t* less_o_2 = key_exclusion(mem, less_o_1, triplet_v->o_2->k_head);
    release_key_exclusion(mem, less_o);
    release_key_exclusion(mem, less_o_1);
    return const_psi(mem, less_o_2);
}

/* Relevant objects within radius_1 of the query location and within radius_2
 * of both pair members; the tree is searched on the smaller of the two disks
 * around the query location and around o_1. */
static obj_set_t* triple_region(mem_count_t* mem, const IRTree_t* tree, tri_t* triplet_v, query_t* q, double radius_2)
{
    double radius_1 = dist_obj_query(triplet_v->o, q);
    disk_t* disk_v1 = const_disk(mem, q->loc_v, radius_1);
    disk_t* disk_v2 = disk_around_obj(mem, triplet_v->o_1, radius_2, tree->dim);
    disk_t* disk_v3 = disk_around_obj(mem, triplet_v->o_2, radius_2, tree->dim);
    /* Strict: on equal radii the query disk is searched. */
    if (radius_1 > radius_2)
        std::swap(disk_v1, disk_v2);
    obj_set_t* O_t = range_query_kept(mem, tree, disk_v1, q, disk_v2, disk_v3);
    release_disk(disk_v1);
    release_disk(disk_v2);
    release_disk(disk_v3);
    return O_t;
}

/* What the candidates know of a triple: the distances, the pair's lens
 * and the number of objects the tree search of triple_region finds on the
 * smaller disk, -1 when they cannot tell. */
typedef struct triple_view {
    double radius_1;       /* the owner's distance to the query location */
    const pair_entry_t* e; /* the pair */
    const lens_memo_t* lens; /* its lens, known */
    long found;            /* objects the tree search finds */
} triple_view_t;

static triple_view_t view_triple(const cand_set_t* c, double radius_1, const pair_entry_t* e, lens_memo_t* lens)
{
    if (!lens->known)
        cand_lens(c, e->p_1, e->p_2, lens);
    triple_view_t v = {radius_1, e, lens, -1};
    /* The tree is searched on the smaller disk, the query's on equal radii. */
    if (radius_1 > lens->d)
        v.found = lens->around_exact ? lens->around_n : -1;
    else
        v.found = cand_count_near_query(c, radius_1);
    return v;
}

/* triple_region's set and records from the candidates: the three disks
 * held while the set is made, one entry counted for every object found. */
static obj_set_t* triple_region_of(mem_count_t* mem, const cand_set_t* c, const triple_view_t* v)
{
    mem_add_n(mem, SIZE_DISK, 3);
    obj_set_t* O_t = cand_region(mem, c, v->e->p_1, v->e->p_2, v->radius_1, v->lens->d, v->found);
    mem_sub_n(mem, SIZE_DISK, 3);
    return O_t;
}

/* The test proper; with candidates that can tell the region (v not null)
 * the region comes from them. */
static obj_set_t* achievability_check(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, tri_t triplet_v,
                                      query_t* q, const cand_set_t* c, const triple_view_t* v)
{
    psi_t* psi_v = remaining_keywords(mem, &triplet_v, q);
    if (psi_v->key_n == 0) {
        release_psi(psi_v);
        return const_obj_set(mem, &triplet_v);
    }
    double radius_2 = calc_dist_obj(triplet_v.o_1, triplet_v.o_2, tree->dim);
    obj_set_t* O_t = v != NULL ? triple_region_of(mem, c, v) : triple_region(mem, tree, &triplet_v, q, radius_2);
    obj_set_t* S = NULL;
    if (FeasibilityCheck(q->masks, O_t, q->psi_v)) {
        stat->O_t_size_sum += O_t->obj_n;
        S = const_feasible_set(mem, q->masks, O_t, psi_v, triplet_v.o, radius_2, tree->dim, q->limit);
        if (S != NULL) {
            add_triple_entries(S, &triplet_v);
            stat->psi_n_sum += psi_v->key_n;
        }
    }
    release_psi(psi_v);
    release_obj_set(O_t);
    return S;
}

obj_set_t* AchievabilityCheck(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, tri_t triplet_v, query_t* q)
{
    return achievability_check(mem, stat, tree, triplet_v, q, NULL, NULL);
}

/* The records a failed test makes, at their peak: remaining_keywords holds
 * three keyword lists at once (n_1, n_2, n_3 entries: the query keywords
 * left by o, then by o_1, then by o_2); the region search then holds the
 * remaining keywords, three disks and the region set with one entry for
 * every object the tree search finds. */
static void charge_failed_test(mem_count_t* mem, int n_1, int n_2, int n_3, long found)
{
    double lists = (double)SIZE_K_NODE * (3 + n_1 + n_2 + n_3);
    double region = (double)SIZE_K_NODE * (1 + n_3) + SIZE_PSI + 3 * SIZE_DISK + SIZE_OBJ_SET + SIZE_OBJ_NODE +
                    (double)SIZE_OBJ_NODE * (double)found;
    mem_peak_reaching(mem, mem->v + std::max(lists, region));
}

/* The test of the owner o (mask m_o, at radius_1 from the query location)
 * with a pair, told by the candidates when they can: a region that misses a
 * query keyword fails at once, charging the peak the test would reach;
 * another region is made from them. */
static obj_set_t* achievability(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, obj_t* o, uint64_t m_o, double radius_1, const pair_entry_t* e, pair_info_t* in,
                                query_t* q, const cand_set_t* c)
{
    tri_t triplet_v = {o, in->obj_v1, in->obj_v2};
    uint64_t held = (m_o | in->m_1 | in->m_2) & c->full;
    if (held == c->full)
        return AchievabilityCheck(mem, stat, tree, triplet_v, q);
    triple_view_t v = view_triple(c, radius_1, e, &in->lens);
    if (v.found < 0)
        return AchievabilityCheck(mem, stat, tree, triplet_v, q);
    if (cand_lens_misses(c, &in->lens, radius_1)) {
        charge_failed_test(mem, __builtin_popcountll(c->full & ~m_o), __builtin_popcountll(c->full & ~(m_o | in->m_1)),
                           __builtin_popcountll(c->full & ~held), v.found);
        return NULL;
    }
    return achievability_check(mem, stat, tree, triplet_v, q, c, &v);
}

/* Under measure 2: a set within the owner's distance of the query location,
 * of the owner and of each other costs exactly the owner's distance. */
static obj_set_t* achievable_at_owner_distance(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, obj_t* o,
                                               query_t* q, const cand_set_t* c)
{
    obj_t* o_q = alloc_query_loc_obj(q);
    obj_set_t* S;
    if (c == NULL) {
        tri_t triplet_v = {o, o, o_q};
        S = AchievabilityCheck(mem, stat, tree, triplet_v, q);
    } else {
        pair_entry_t e = {0, {0, 0}, {0, 0}, 0};
        cand_point(o, e.p_1);
        cand_point(o_q, e.p_2);
        pair_info_t in = pair_info_of(c->mk, o, o_q);
        S = achievability(mem, stat, tree, o, in.m_1, dist_obj_query(o, q), &e, &in, q, c);
    }
    stat->achi_sum += 1;
    release_query_loc_obj(o_q);
    return S;
}

obj_set_t* ConstructFeasibleSet_Exact(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, obj_t* o, query_t* q, int measure, bst_t* obj_pair, const cand_set_t* cand,
                                      pair_list_t* flat)
{
    if (measure == MEASURE_MAXMAX2) {
        obj_set_t* S = achievable_at_owner_distance(mem, stat, tree, o, q, cand);
        if (S != NULL)
            return S;
    }
    if (cand != NULL) {
        float p_o[2];
        cand_point(o, p_o);
        uint64_t m_o = obj_mask(cand->mk, o);
        double radius_1 = dist_obj_query(o, q);
        size_t n = flat->order.size();
        for (size_t i = 0; i < n && !query_limit_reached(q->limit); i++) {
            const pair_entry_t& e = flat->order[i];
            /* The records are scattered: fetch ahead. */
            if (i + 16 < n)
                __builtin_prefetch(&flat->info[flat->order[i + 16].info]);
            /* A pair closer together than the owner is to one of them cannot
             * be the diameter pair of a set holding the owner (the larger
             * root is the root of the larger square). */
            if (cand_root_exceeds(std::max(cand_point_sq(p_o, e.p_1), cand_point_sq(p_o, e.p_2)), e.key))
                continue;
            obj_set_t* S = achievability(mem, stat, tree, o, m_o, radius_1, &e, &flat->info[e.info], q, cand);
            stat->achi_sum += 1;
            if (S != NULL)
                return S;
        }
        return NULL;
    }
    for (bst_node_t* x = bst_get_min(obj_pair->root); x != NULL && !query_limit_reached(q->limit);
         x = bst_successor(x)) {
        double d_o_far = std::max(calc_dist_obj(o, pair_first(x), tree->dim), calc_dist_obj(o, pair_second(x), tree->dim));
        if (x->key < d_o_far)
            continue;
        tri_t triplet_v = {o, pair_first(x), pair_second(x)};
        obj_set_t* S = AchievabilityCheck(mem, stat, tree, triplet_v, q);
        stat->achi_sum += 1;
        if (S != NULL)
            return S;
    }
    return NULL;
}
