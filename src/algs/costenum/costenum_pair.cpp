/*
 * The pair tree of the exact cost enumeration: candidate diameter pairs of
 * the region, keyed by their distance.  It is filled once for the first owner
 * and then, per owner, trimmed to the upper cut and extended by the pairs the
 * owner forms with the region.  Each pair node counts one bst_node.
 * Measure 1 has its own cuts; every other measure takes those of measure 2.
 * Every pair node carries a lens memo, so nodes come from process_obj_pair.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "alloc.h"
#include "costenum.h"
#include "geometry.h"
#include "globals.h"
#include "records.h"

/* A pair node: the search-tree node first, then what the candidates told
 * about the pair's lens (unknown in a new node).  Freed as one block. */
typedef struct pair_node {
    bst_node_t node;
    lens_memo_t lens;
} pair_node_t;

lens_memo_t* pair_lens_memo(bst_node_t* x) { return &((pair_node_t*)x)->lens; }

void process_obj_pair(obj_t* o_1, obj_t* o_2, double dist, bst_t* obj_pair)
{
    bst_node_t* node_v = &((pair_node_t*)alloc_counted(1, sizeof(pair_node_t), SIZE_BST_NODE))->node;
    node_v->key = dist;
    node_v->obj_v1 = o_1;
    node_v->obj_v2 = o_2;
    /* Equal keys go right: pairs at equal distance keep their insertion order. */
    bst_insert(obj_pair, node_v);
}

static double pair_upper_cut(double d_u, double d_o_q)
{
    return cost_tag == 1 ? d_u - d_o_q : d_u;
}

bst_t* ini_obj_pair(obj_set_t* region, obj_t* o, double d_l, double d_u, query_t* q)
{
    bst_t* obj_pair = bst_ini();
    if (region->obj_n == 0)
        return obj_pair;
    double d_o_q = dist_obj_query(o, q);
    double d_high = pair_upper_cut(d_u, d_o_q);
    /* Under measure 1 the lower cut needs each member's distance to the query. */
    std::vector<double> d_q;
    if (cost_tag == 1)
        for (obj_node_t* e = region->head->next; e != NULL; e = e->next)
            d_q.push_back(dist_obj_query(e->obj_v, q));
    size_t i = 0;
    for (obj_node_t* e1 = region->head->next; e1 != NULL; e1 = e1->next, i++) {
        /* A member pairs with itself and with every member after it. */
        size_t j = i;
        for (obj_node_t* e2 = e1; e2 != NULL; e2 = e2->next, j++) {
            double dist = calc_dist_obj(e1->obj_v, e2->obj_v);
            bool admitted = cost_tag == 1 ? d_l - std::min(d_q[i], d_q[j]) <= dist && dist < d_high
                                          : d_o_q < dist && dist < d_high;
            if (admitted)
                process_obj_pair(e1->obj_v, e2->obj_v, dist, obj_pair);
        }
    }
    return obj_pair;
}

void update_obj_pair(bst_t* obj_pair, obj_set_t* region, obj_t* o, double d_u, query_t* q)
{
    double d_o_q = dist_obj_query(o, q);
    double d_high = pair_upper_cut(d_u, d_o_q);
    if (obj_pair->max >= d_high)
        bst_trim(obj_pair, d_high);
    add_obj_set_entry(o, region);
    /* The owner stands first, so its pair with itself is inserted first. */
    for (obj_node_t* e = region->head->next; e != NULL; e = e->next) {
        double dist = calc_dist_obj(e->obj_v, o);
        bool admitted = cost_tag == 1 ? 0 <= dist && dist < d_high
                                      : d_o_q < dist && dist < d_high;
        if (admitted)
            process_obj_pair(e->obj_v, o, dist, obj_pair);
    }
}
