/*
 * The object-pair loop of the exact search: owners in ascending query
 * distance inside a measure-dependent band, each triple completed by a
 * depth-first enumeration over the candidates' inverted file, which is
 * changed in place and restored after every step.  Everything built here is
 * released on every path.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "cost.h"
#include "feasible_set.h"
#include "geometry.h"
#include "irtree.h"
#include "k_list.h"
#include "keyword_mask.h"
#include "keyword_set.h"
#include "owner_heap.h"
#include "query_limit.h"
#include "records.h"
#include "triple.h"
#include "unified.h"
#include "unified_retrieval.h"
#include "unified_pool.h"

/* Everything one pair's owner walk reads. */
typedef struct pair_loop {
    mem_count_t* mem;     /* the counter the search charges */
    const IRTree_t* tree; /* the tree searched */
    int measure;     /* cost measure */
    query_t* q;       /* the query */
    double d_o1_o2;   /* distance of the pair */
    double r_min;     /* owners nearer than this only feed O_t */
    double r_max;     /* owners farther than this end the walk */
    obj_set_t* O_t;   /* completion objects */
    psi_t* psi_v;     /* query keywords neither pair member holds */
    psi_t* psi_v2;    /* working copy of psi_v */
    std::vector<int>* holder_n; /* under 5, 6: per keyword of psi_v2, in list order, the objects of O_t
                                 * holding it */
    std::vector<obj_t*>* O_t_holders; /* per query-keyword position, the objects of O_t
                                       * holding it, oldest first; or null */
    long O_t_counted; /* with holder lists, O_t's entries are only counted: how many */
    owner_heap_t* owners; /* the heap of the owner walk */
} pair_loop_t;

/* Measures 5 and 6 (measure_uses_closest) take the owner as the closest
 * member: O_t is all of R and loses each owner once it has been tried. */

/* Measures under which one completion of a triple is as good as any. */
static bool first_completion_ends(int measure) { return measure_one_member_and_diameter(measure); }

static bool sums_distances(int measure) { return measure_charges_sum(measure); }

static bool limits_distance(int measure)
{
    return first_completion_ends(measure) || measure == MEASURE_SUMMAX;
}

/* The distance band of the owner, from curCost as it is on entry. */
static void owner_band(int measure, double d_l, double d_o1_q, double d_o2_q, double d_o1_o2,
                       double curCost, double& r_min, double& r_max)
{
    double far_pair = std::max(d_l, std::max(d_o1_q, d_o2_q));
    double near_pair = std::min(d_o1_q, d_o2_q);
    /* The closest member lies within d_o1_o2 of one at least d_l away. */
    double near_low = std::max(d_l - d_o1_o2 - rounding_slack(d_l), 0.0);
    r_min = 0;
    r_max = INFINITY;
    switch (measure) {
    case MEASURE_MAXMAX:
    case MEASURE_SUMMAX:
        r_min = far_pair;
        r_max = curCost - d_o1_o2;
        break;
    case MEASURE_MAXMAX2:
        r_min = std::max(d_o1_o2, d_l);
        r_max = curCost;
        break;
    case MEASURE_SUM:
        /* A third owner adds its distance to the pair's; the farther pair
         * member itself, at r_min when it is the farthest, adds nothing. */
        r_min = far_pair;
        r_max = std::max(curCost - d_o1_q - d_o2_q, std::max(d_o1_q, d_o2_q));
        break;
    case MEASURE_MINMAX:
        r_min = near_low;
        r_max = std::min(curCost - d_o1_o2, near_pair);
        break;
    case MEASURE_MINMAX2:
        r_min = near_low;
        r_max = near_pair;
        break;
    }
}

/* The keywords of psi_v that obj_v lacks, in psi_v's order. */
static psi_t* psi_less_obj(mem_count_t* mem, psi_t* psi_v, obj_t* obj_v)
{
    return const_psi(mem, key_exclusion(mem, psi_v->k_head, obj_v->k_head));
}

/* The query keywords that neither pair member holds, in query order. */
static psi_t* pair_missing_keywords(mem_count_t* mem, query_t* q, obj_t* obj_v1, obj_t* obj_v2)
{
    k_node_t* less_o1 = key_exclusion(mem, q->psi_v->k_head, obj_v1->k_head);
    k_node_t* less_o2 = key_exclusion(mem, less_o1, obj_v2->k_head);
    release_key_exclusion(mem, less_o1);
    return const_psi(mem, less_o2);
}

/* holder_n[i] := number of objects of R holding the i-th keyword of psi_v. */
static void count_holders(kw_masks_t* mk, psi_t* psi_v, obj_set_t* R, std::vector<int>& holder_n)
{
    holder_n.clear();
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next) {
        int n = 0;
        for (obj_node_t* e = R->head->next; e != NULL; e = e->next)
            if (has_key_obj(mk, e->obj_v, k->key))
                n++;
        holder_n.push_back(n);
    }
}

/* Takes cur out of the holder counts; true when a keyword has no holder left. */
static bool drop_holder(kw_masks_t* mk, psi_t* psi_v, obj_t* cur, std::vector<int>& holder_n)
{
    bool exhausted = false;
    size_t i = 0;
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next, i++)
        if (has_key_obj(mk, cur, k->key) && --holder_n[i] == 0)
            exhausted = true;
    return exhausted;
}

static bool holds_any(kw_masks_t* mk, psi_t* psi_v, obj_t* obj_v)
{
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (has_key_obj(mk, obj_v, k->key))
            return true;
    return false;
}

/* psi_exclusion of an object holding none of the keywords only makes and
 * releases an empty set, whose header never raises the peak, so it is
 * left out. */
static void take_out_keywords(kw_masks_t* mk, psi_t* psi_v, obj_t* obj_v)
{
    if (psi_v->key_n > 0 && holds_any(mk, psi_v, obj_v))
        release_psi(psi_exclusion(psi_v->mem, mk, psi_v, obj_v));
}

/* Installs S as the best answer; the previous one is released. */
static void replace_best(obj_set_t* S, double cost, obj_set_t*& curSet, double& curCost)
{
    release_obj_set(curSet);
    curSet = S;
    curCost = cost;
}

/* Under measure 2 a pair at least as long as both members' distances is
 * first tried with the query-location object as owner. */
static bool try_query_loc_owner(pair_loop_t* pl, obj_set_t* R, obj_t* obj_v1, obj_t* obj_v2,
                                obj_set_t*& curSet, double& curCost)
{
    obj_t* o_q = alloc_query_loc_obj(pl->q);
    tri_t tri_v = {o_q, obj_v1, obj_v2};
    bool found = EnumerateSubset(pl->mem, pl->measure, R, pl->psi_v, &tri_v, pl->q, curSet, curCost,
                                 pl->d_o1_o2);
    release_query_loc_obj(o_q);
    return found;
}

/* With holder lists nothing reads O_t itself, so its entry is counted as
 * add_obj_set_entry counts it and the object goes onto the lists. */
static void add_completion_object(pair_loop_t* pl, obj_t* cur)
{
    if (pl->O_t_holders == NULL) {
        add_obj_set_entry(cur, pl->O_t);
        return;
    }
    mem_add(pl->mem, SIZE_OBJ_NODE);
    pl->O_t_counted++;
    for (uint64_t bits = obj_mask(pl->q->masks, cur); bits != 0; bits &= bits - 1)
        pl->O_t_holders[__builtin_ctzll(bits)].push_back(cur);
}

/* Holder lists can stand in for O_t's inverted file when the query's
 * keywords are distinct and masked (each keyword then has its own bit). */
static bool can_count_holders(query_t* q)
{
    if (!mask_use_query(q))
        return false;
    uint64_t seen = 0;
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next) {
        uint64_t bit = (uint64_t)1 << mask_key_pos(q->masks, k->key);
        if (seen & bit)
            return false;
        seen |= bit;
    }
    return true;
}

/* One owner of the walk; false when the walk must stop after it. */
static bool handle_owner(pair_loop_t* pl, tri_t* tri_v, obj_t* cur, double dist,
                         obj_set_t*& curSet, double& curCost)
{
    int measure = pl->measure;
    tri_v->o = cur;
    psi_t* psi_v3 = psi_less_obj(pl->mem, pl->psi_v, cur);
    bool go_on = true;
    if (psi_v3->key_n == 0) {
        obj_set_t* S = const_obj_set(pl->mem, tri_v);
        double cost = comp_cost(measure, S, pl->q);
        /* A triple covering the query by itself wins ties. */
        if (cost <= curCost)
            replace_best(S, cost, curSet, curCost);
        else
            release_obj_set(S);
        /* No farther owner does better.  Under the sums an owner at the same
         * distance may be a pair member, whose distance is counted already. */
        if (sums_distances(measure))
            pl->r_max = dist;
        else
            go_on = false;
    } else if (measure_uses_closest(measure)) {
        bool found = EnumerateSubset(pl->mem, measure, pl->O_t, psi_v3, tri_v, pl->q, curSet, curCost,
                                     pl->d_o1_o2);
        remove_obj_set_entry(pl->O_t, cur);
        bool exhausted = drop_holder(pl->q->masks, pl->psi_v2, cur, *pl->holder_n);
        go_on = !found && !exhausted;
    } else {
        take_out_keywords(pl->q->masks, pl->psi_v2, cur);
        bool found = false;
        if (pl->psi_v2->key_n == 0) {
            double limit = measure == MEASURE_MAXMAX2 ? dist : pl->d_o1_o2;
            found = EnumerateSubset(pl->mem, measure, pl->O_t, psi_v3, tri_v, pl->q, curSet, curCost,
                                    limit, pl->O_t_holders);
        }
        add_completion_object(pl, cur);
        go_on = !found;
    }
    release_psi(psi_v3);
    return go_on;
}

/* Owners in ascending distance from the query location, from R or, when
 * given, from the list of R's objects in R's order. */
static void walk_owners(pair_loop_t* pl, obj_set_t* R,
                        const std::vector<std::pair<double, obj_t*>>* listed,
                        obj_t* obj_v1, obj_t* obj_v2, obj_set_t*& curSet, double& curCost)
{
    owner_heap_t* R_heap = pl->owners;
    if (listed != NULL)
        owner_heap_fill_list(pl->mem, R_heap, *listed);
    else
        owner_heap_fill(pl->mem, R_heap, R, pl->q);
    tri_t tri_v = {NULL, obj_v1, obj_v2};
    double dist;
    for (obj_t* cur; !query_limit_reached(pl->q->limit) && (cur = owner_heap_pop(R_heap, dist)) != NULL;) {
        if (dist < pl->r_min) {
            if (!measure_uses_closest(pl->measure)) {
                add_completion_object(pl, cur);
                take_out_keywords(pl->q->masks, pl->psi_v2, cur);
            }
            continue;
        }
        if (dist > pl->r_max)
            break;
        if (!handle_owner(pl, &tri_v, cur, dist, curSet, curCost))
            break;
    }
    owner_heap_release(R_heap);
}

/* Entries of a two-disk set that a pair would make and release unread:
 * they are not made, and the peak they would have raised is raised when
 * the pair has made everything else.  Between the two the peak follows the
 * pair's other records alone, so it only needs shifting by the entries;
 * their exact number is counted only when it could show in the peak. */
typedef struct unmade_entries {
    bool on;          /* the pair's set stands for entries it does not hold */
    bool listed;      /* they are the caller's list instead (exactly bound of them) */
    bool idle;        /* they cover, but the walk would try none as owner: its
                       * heap is not made either, and is counted with them */
    long bound;       /* at most this many */
    double saved_max; /* the peak before the pair's other records */
    mem_count_t* mem; /* the counter whose peak is shifted */
} unmade_entries_t;

static void start_unmade(mem_count_t* mem, unmade_entries_t* um, long bound, bool listed)
{
    um->mem = mem;
    um->on = true;
    um->listed = listed;
    um->idle = false;
    um->bound = bound;
    um->saved_max = mem->peak;
    mem->peak = mem->v;
}

/* The pair's peak with n entries: an idle walk would have filled its heap
 * last, when the counter stood where it stands now. */
static double peak_with(const unmade_entries_t* um, double own_peak, long n)
{
    if (um->idle)
        own_peak = std::max(own_peak, um->mem->v + (double)owner_heap_size((int)n));
    return own_peak + (double)SIZE_OBJ_NODE * (double)n;
}

static void settle_unmade(const unmade_entries_t* um, const pair_pool_t* pool, disk_t* disk_v1,
                          disk_t* disk_v2)
{
    if (!um->on)
        return;
    double own_peak = um->mem->peak;
    long n = um->bound;
    if (!um->listed && peak_with(um, own_peak, n) > um->saved_max) {
        std::vector<int> hits;
        uint64_t bits;
        pool_two_disks(pool, disk_v1, disk_v2, hits, bits);
        n = (long)hits.size();
    }
    um->mem->peak = std::max(um->saved_max, peak_with(um, own_peak, n));
}

/* The relevant objects within the pair's distance of both members, as the
 * two-disk range query lists them; an empty set standing for them (um) when
 * the pool shows that they cannot cover the keywords the pair lacks, or
 * that the walk of a closest-member measure would try none of them, or,
 * when the caller reads them only in order (listed not null), when they do:
 * then listed holds them, each with its query distance, in the set's order. */
static obj_set_t* pair_candidates(const pair_loop_t* pl, const pair_pool_t* pool, obj_t* obj_v1,
                                  obj_t* obj_v2, disk_t* disk_v1, disk_t* disk_v2,
                                  unmade_entries_t* um, std::vector<int>& hits,
                                  std::vector<std::pair<double, obj_t*>>* listed)
{
    query_t* q = pl->q;
    um->on = false;
    if (pool == NULL || !mask_use_query(q) || !pool_serves(pool, disk_v1, disk_v2))
        return range_query(pl->mem, pl->tree, disk_v1, disk_v2, q);
    obj_set_t* R = alloc_obj_set(pl->mem);
    uint64_t lacking = pool->all_bits & ~(obj_mask(q->masks, obj_v1) | obj_mask(q->masks, obj_v2));
    if (!pool_covers(pool, disk_v1, disk_v2, lacking)) {
        start_unmade(pl->mem, um, pool_bound(pool, disk_v1, disk_v2), false);
        return R;
    }
    /* Under measures 5 and 6 the walk tries an owner only inside the band
     * and does nothing else. */
    if (measure_uses_closest(pl->measure) &&
        !pool_band_hit(pool, disk_v1, disk_v2, pl->r_min, pl->r_max)) {
        start_unmade(pl->mem, um, pool_bound(pool, disk_v1, disk_v2), false);
        um->idle = true;
        return R;
    }
    uint64_t bits;
    pool_two_disks(pool, disk_v1, disk_v2, hits, bits);
    /* The walk finds them in pool order and puts each at the front. */
    pool_sort_hits(pool, hits);
    if (listed != NULL) {
        for (size_t k = hits.size(); k-- > 0;)
            listed->push_back(std::make_pair(pool->qdist[hits[k]], pool->obj[hits[k]]));
        start_unmade(pl->mem, um, (long)hits.size(), true);
        return R;
    }
    for (int i : hits)
        add_obj_set_entry(pool->obj[i], R);
    return R;
}

void LoopObjPair(mem_count_t* mem, const IRTree_t* tree, int measure, query_t* q, obj_t* obj_v1, obj_t* obj_v2,
                 double d_l, obj_set_t*& curSet, double& curCost, pair_scratch_t* scratch, const pair_pool_t* pool)
{
    double d_o1_q = dist_obj_query(obj_v1, q);
    double d_o2_q = dist_obj_query(obj_v2, q);
    double d_o1_o2 = calc_dist_obj(obj_v1, obj_v2, tree->dim);
    pair_loop_t pl = {mem, tree, measure, q, d_o1_o2, 0, 0, NULL, NULL, NULL, &scratch->holder_n, NULL, 0,
                      &scratch->owners};
    if (sums_distances(measure) && can_count_holders(q)) {
        for (int b = 0; b < mask_key_n(q->masks); b++)
            scratch->holders[b].clear();
        pl.O_t_holders = scratch->holders;
    }
    owner_band(measure, d_l, d_o1_q, d_o2_q, d_o1_o2, curCost, pl.r_min, pl.r_max);

    disk_t* disk_v1 = disk_around_obj(mem, obj_v1, d_o1_o2, tree->dim);
    disk_t* disk_v2 = disk_around_obj(mem, obj_v2, d_o1_o2, tree->dim);
    unmade_entries_t um = {false, false, false, 0, 0, mem};
    /* Under measures 1 and 7 the candidates only feed the owner walk. */
    std::vector<std::pair<double, obj_t*>>& listed = scratch->listed;
    listed.clear();
    bool walk_only = measure == MEASURE_MAXMAX || measure == MEASURE_SUMMAX;
    obj_set_t* R = measure == MEASURE_SUM ? range_query_dominant(mem, tree, disk_v1, disk_v2, q)
                                 : pair_candidates(&pl, pool, obj_v1, obj_v2, disk_v1, disk_v2, &um,
                                                   scratch->hits, walk_only ? &listed : NULL);
    pl.psi_v = pair_missing_keywords(mem, q, obj_v1, obj_v2);
    pl.psi_v2 = copy_psi(mem, pl.psi_v);
    if (measure_uses_closest(measure)) {
        pl.O_t = R;
        count_holders(q->masks, pl.psi_v2, R, scratch->holder_n);
    } else {
        pl.O_t = alloc_obj_set(mem);
    }

    if (!um.idle && (um.on ? um.listed : FeasibilityCheck(q->masks, R, pl.psi_v))) {
        bool done = measure == MEASURE_MAXMAX2 && d_o1_o2 >= std::max(d_o1_q, d_o2_q) &&
                    try_query_loc_owner(&pl, R, obj_v1, obj_v2, curSet, curCost);
        if (!done)
            walk_owners(&pl, R, um.on ? &listed : NULL, obj_v1, obj_v2, curSet, curCost);
    }

    settle_unmade(&um, pool, disk_v1, disk_v2);
    release_disk(disk_v1);
    release_disk(disk_v2);
    mem_sub_n(mem, SIZE_OBJ_NODE, pl.O_t_counted);
    if (pl.O_t != R)
        release_obj_set(pl.O_t);
    release_obj_set(R);
    release_psi(pl.psi_v);
    release_psi(pl.psi_v2);
}

/* The first strictly nearer object than d_near in the set's order. */
static obj_t* nearest_in_set(obj_set_t* R, query_t* q, double d_near)
{
    obj_t* nearest = NULL;
    for (obj_node_t* e = R->head->next; e != NULL; e = e->next) {
        double d = dist_obj_query(e->obj_v, q);
        if (d < d_near) {
            nearest = e->obj_v;
            d_near = d;
        }
    }
    return nearest;
}

/* The same over pool positions: the set lists them in descending position,
 * so of equal distances the highest position comes first. */
static obj_t* nearest_in_hits(const pair_pool_t* pool, const std::vector<int>& hits, query_t* q,
                              double d_near)
{
    int best = -1;
    for (int i : hits) {
        double d = dist_obj_query(pool->obj[i], q);
        if (d < d_near || (best >= 0 && d == d_near && i > best)) {
            best = i;
            d_near = d;
        }
    }
    return best >= 0 ? pool->obj[best] : NULL;
}

void JoinNearerMember(mem_count_t* mem, const IRTree_t* tree, int measure, query_t* q, obj_t* obj_v1, obj_t* obj_v2,
                      obj_set_t*& curSet, double& curCost, const pair_pool_t* pool)
{
    double d_o1_o2 = calc_dist_obj(obj_v1, obj_v2, tree->dim);
    disk_t* disk_v1 = disk_around_obj(mem, obj_v1, d_o1_o2, tree->dim);
    disk_t* disk_v2 = disk_around_obj(mem, obj_v2, d_o1_o2, tree->dim);
    double d_near = std::min(dist_obj_query(obj_v1, q), dist_obj_query(obj_v2, q));
    std::vector<int> hits;
    obj_set_t* R;
    obj_t* nearest;
    long held = 0;
    uint64_t bits;
    if (pool != NULL && mask_use_query(q) && pool_two_disks(pool, disk_v1, disk_v2, hits, bits)) {
        /* Counted as the range query's set, which is only read here. */
        R = alloc_obj_set(mem);
        held = (long)hits.size();
        mem_add_n(mem, SIZE_OBJ_NODE, held);
        nearest = nearest_in_hits(pool, hits, q, d_near);
    } else {
        R = range_query(mem, tree, disk_v1, disk_v2, q);
        nearest = nearest_in_set(R, q, d_near);
    }
    if (nearest != NULL) {
        tri_t tri_v = {nearest, obj_v1, obj_v2};
        obj_set_t* S = const_obj_set(mem, &tri_v);
        keep_cheaper_obj_set(S, comp_cost(measure, S, q), curSet, curCost);
    }
    release_disk(disk_v1);
    release_disk(disk_v2);
    mem_sub_n(mem, SIZE_OBJ_NODE, held);
    release_obj_set(R);
}

/* What const_IF(O_t, psi) counts, from the holder lists of O_t: the
 * tree, a node and a holder set per keyword, an entry per holder. */
static long inverted_file_size(kw_masks_t* mk, psi_t* psi, const std::vector<obj_t*>* O_t_holders)
{
    long size = SIZE_BST;
    for (k_node_t* k = psi->k_head->next; k != NULL; k = k->next)
        size += SIZE_BST_NODE + SIZE_OBJ_SET + SIZE_OBJ_NODE +
                SIZE_OBJ_NODE * (long)O_t_holders[mask_key_pos(mk, k->key)].size();
    return size;
}

/* const_IF(O_t, psi) from the holder lists of O_t. */
static bst_t* inverted_file_of_lists(mem_count_t* mem, kw_masks_t* mk, psi_t* psi,
                                     const std::vector<obj_t*>* O_t_holders)
{
    obj_t* const* lists[MASK_KEYS_MAX];
    int list_n[MASK_KEYS_MAX];
    int i = 0;
    for (k_node_t* k = psi->k_head->next; k != NULL; k = k->next, i++) {
        const std::vector<obj_t*>& v = O_t_holders[mask_key_pos(mk, k->key)];
        lists[i] = v.data();
        list_n[i] = (int)v.size();
    }
    return const_IF_holders(mem, psi, lists, list_n);
}

/* The triple's set is made before the inverted file: both only add to the
 * counter before either is released, so the peak is the same either way.
 * Under the sums a triple already dearer than curCost cuts every holder,
 * so with holder lists the inverted file is only counted. */
bool EnumerateSubset(mem_count_t* mem, int measure, obj_set_t* O_t, psi_t* psi, tri_t* tri_v, query_t* q,
                     obj_set_t*& curSet, double& curCost, double d,
                     const std::vector<obj_t*>* O_t_holders)
{
    obj_set_t* S = alloc_obj_set(mem);
    add_obj_set_entry(tri_v->o, S);
    if (tri_v->o_1 != tri_v->o)
        add_obj_set_entry(tri_v->o_1, S);
    if (tri_v->o_2 != tri_v->o)
        add_obj_set_entry(tri_v->o_2, S);
    double cost = comp_cost(measure, S, q);
    bool found = false;
    bool lists = O_t_holders != NULL && psi->key_n <= MASK_KEYS_MAX && mask_use_query(q);
    if (lists && sums_distances(measure) && cost > curCost && psi->key_n > 0) {
        long size = inverted_file_size(q->masks, psi, O_t_holders);
        mem_add(mem, size);
        mem_sub(mem, size);
    } else {
        bst_t* IF_v = lists ? inverted_file_of_lists(mem, q->masks, psi, O_t_holders) : const_IF(mem, q->masks, O_t, psi);
        found = EnumerateSubset_sub(measure, IF_v, S, tri_v->o, q, d, cost, curSet, curCost);
        release_IF(IF_v);
    }
    release_obj_set(S);
    return found;
}

/* A copy of the partial set for the answer, without a query-location owner. */
static obj_set_t* record_copy(obj_set_t* S, obj_t* o)
{
    obj_set_t* copy = copy_obj_set(S->mem, S);
    if (is_query_loc_obj(o))
        remove_obj_set_entry(copy, o);
    return copy;
}

bool EnumerateSubset_sub(int measure, bst_t* IF_v, obj_set_t* S, obj_t* o, query_t* q, double x,
                         double cost, obj_set_t*& curSet, double& curCost)
{
    if (IF_v->node_n == 0)
        return true;
    bool found = false;
    obj_set_t* holders = IF_holders(IF_v->root);
    for (obj_node_t* e = holders->head->next; e != NULL && !query_limit_reached(q->limit); e = e->next) {
        obj_t* obj_v = e->obj_v;
        /* Two tests without side effects; the cheaper one first. */
        double cost_new = cost;
        if (sums_distances(measure)) {
            cost_new = cost + dist_obj_query(obj_v, q);
            /* Strict: a branch at exactly curCost is still explored. */
            if (cost_new > curCost)
                continue;
        }
        if (limits_distance(measure) && !check_dist_constraint(S, obj_v, o, x, q->loc_v->dim))
            continue;
        bst_node_list_t* list = update_IF_obj(IF_v, obj_v);
        add_obj_set_entry(obj_v, S);
        if (first_completion_ends(measure))
            found = EnumerateSubset_sub(measure, IF_v, S, o, q, x, cost, curSet, curCost);
        else if (sums_distances(measure))
            EnumerateSubset_sub(measure, IF_v, S, o, q, x, cost_new, curSet, curCost);
        if (IF_v->node_n == 0) {
            /* Strict: an enumerated completion at exactly curCost does not replace it. */
            if (cost_new < curCost)
                replace_best(record_copy(S, o), cost_new, curSet, curCost);
            if (first_completion_ends(measure))
                found = true;
        }
        remove_obj_set_entry(S);
        restore_IF_bst_node_list(IF_v, list);
        release_bst_node_list(IF_v->mem, list);
        if (found)
            return true;
    }
    return false;
}
