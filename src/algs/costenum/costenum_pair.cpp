/*
 * The pair tree of the exact cost enumeration: candidate diameter pairs of
 * the region, keyed by their distance.  It is filled once for the first owner
 * and then, per owner, trimmed to the upper cut and extended by the pairs the
 * owner forms with the region.  Each pair node counts one bst_node.
 * Measure 1 has its own cuts; every other measure takes those of measure 2.
 * The flat copy of the search follows the tree through its updates.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "alloc.h"
#include "costenum_pair.h"
#include "geometry.h"
#include "index.h"
#include "keyword_mask.h"
#include "measure.h"
#include "query_limit.h"
#include "records.h"

void process_obj_pair(obj_t* o_1, obj_t* o_2, double dist, bst_t* obj_pair)
{
    bst_node_t* node_v = (bst_node_t*)alloc_counted(obj_pair->mem, 1, sizeof(bst_node_t), SIZE_BST_NODE);
    node_v->key = dist;
    node_v->item = o_1;
    node_v->item2 = o_2;
    /* Equal keys go right: pairs at equal distance keep their insertion order. */
    bst_insert(obj_pair, node_v);
}

pair_info_t pair_info_of(kw_masks_t* mk, obj_t* o_1, obj_t* o_2)
{
    return pair_info_t{o_1, o_2, obj_mask(mk, o_1), obj_mask(mk, o_2), lens_memo_t{false, 0, 0, 0, false, false}};
}

static void add_flat_pair(pair_list_t* flat, std::vector<pair_entry_t>& to, obj_t* o_1, obj_t* o_2, double dist)
{
    pair_entry_t e;
    e.key = dist;
    cand_point(o_1, e.p_1);
    cand_point(o_2, e.p_2);
    e.info = (int)flat->info.size();
    flat->info.push_back(pair_info_of(flat->mk, o_1, o_2));
    to.push_back(e);
}

void pair_list_of_tree(kw_masks_t* mk, bst_t* obj_pair, pair_list_t* flat)
{
    flat->mk = mk;
    flat->order.clear();
    flat->info.clear();
    for (bst_node_t* x = bst_get_min(obj_pair->root); x != NULL; x = bst_successor(x))
        add_flat_pair(flat, flat->order, pair_first(x), pair_second(x), x->key);
}

struct key_before {
    bool operator()(const pair_entry_t& u, const pair_entry_t& v) const { return u.key < v.key; }
};

/* bst_trim's cut, then the new pairs after the old ones of equal key. */
static void follow_update(std::vector<pair_entry_t>& order, double d_high, std::vector<pair_entry_t>& added)
{
    order.erase(std::lower_bound(order.begin(), order.end(), d_high,
                                 [](const pair_entry_t& e, double key) { return e.key < key; }),
                order.end());
    std::stable_sort(added.begin(), added.end(), key_before());
    size_t old_n = order.size();
    order.insert(order.end(), added.begin(), added.end());
    std::inplace_merge(order.begin(), order.begin() + (long)old_n, order.end(), key_before());
}

static double pair_upper_cut(double d_u, double d_o_q, int measure)
{
    return measure == MEASURE_MAXMAX ? d_u - d_o_q : d_u;
}

bst_t* ini_obj_pair(mem_count_t* mem, obj_set_t* region, obj_t* o, double d_l, double d_u, query_t* q, int measure)
{
    bst_t* obj_pair = bst_ini(mem);
    if (region->obj_n == 0)
        return obj_pair;
    double d_o_q = dist_obj_query(o, q);
    double d_high = pair_upper_cut(d_u, d_o_q, measure);
    /* Under measure 1 the lower cut needs each member's distance to the query. */
    std::vector<double> d_q;
    if (measure == MEASURE_MAXMAX)
        for (obj_node_t* e = region->head->next; e != NULL; e = e->next)
            d_q.push_back(dist_obj_query(e->obj_v, q));
    size_t i = 0;
    for (obj_node_t* e1 = region->head->next;
         e1 != NULL && !query_limit_reached_after(q->limit, 1 + (region->obj_n - (long)i) / QUERY_LIMIT_OPS_PER_STEP);
         e1 = e1->next, i++) {
        /* A member pairs with itself and with every member after it. */
        size_t j = i;
        for (obj_node_t* e2 = e1; e2 != NULL; e2 = e2->next, j++) {
            double dist = calc_dist_obj(e1->obj_v, e2->obj_v, q->loc_v->dim);
            bool admitted = measure == MEASURE_MAXMAX ? d_l - std::min(d_q[i], d_q[j]) <= dist && dist < d_high
                                          : d_o_q < dist && dist < d_high;
            if (admitted)
                process_obj_pair(e1->obj_v, e2->obj_v, dist, obj_pair);
        }
    }
    return obj_pair;
}

void update_obj_pair(bst_t* obj_pair, obj_set_t* region, obj_t* o, double d_u, query_t* q, int measure,
                     pair_list_t* flat)
{
    double d_o_q = dist_obj_query(o, q);
    double d_high = pair_upper_cut(d_u, d_o_q, measure);
    if (obj_pair->max >= d_high)
        bst_trim(obj_pair, d_high);
    add_obj_set_entry(o, region);
    std::vector<pair_entry_t> added;
    /* The owner stands first, so its pair with itself is inserted first. */
    for (obj_node_t* e = region->head->next; e != NULL; e = e->next) {
        double dist = calc_dist_obj(e->obj_v, o, q->loc_v->dim);
        bool admitted = measure == MEASURE_MAXMAX ? 0 <= dist && dist < d_high
                                      : d_o_q < dist && dist < d_high;
        if (admitted) {
            process_obj_pair(e->obj_v, o, dist, obj_pair);
            if (flat != NULL)
                add_flat_pair(flat, added, e->obj_v, o, dist);
        }
    }
    if (flat != NULL)
        follow_update(flat->order, d_high, added);
}
