/*
 * Cost measures.  Every quantity walks the set once in list order (the
 * diameter: every pair once) and changes no counter; comp_bounds builds its
 * set with the counted object-set operations.
 */
#include <cmath>
#include <limits>

#include "cost.h"
#include "geometry.h"
#include "index.h"
#include "nn_search.h"
#include "records.h"

double comp_farthest(obj_set_t* obj_set_v, query_t* q)
{
    double farthest = 0;
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next) {
        double d = dist_obj_query(e->obj_v, q);
        if (d > farthest)
            farthest = d;
    }
    return farthest;
}

double comp_closest(obj_set_t* obj_set_v, query_t* q)
{
    double closest = std::numeric_limits<double>::infinity();
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next) {
        double d = dist_obj_query(e->obj_v, q);
        if (d < closest)
            closest = d;
    }
    return closest;
}

/* Summed in list order, so the last bits follow that order. */
double comp_sum(obj_set_t* obj_set_v, query_t* q)
{
    double sum = 0;
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next)
        sum += dist_obj_query(e->obj_v, q);
    return sum;
}

double comp_diameter(obj_set_t* obj_set_v, int dim)
{
    if (obj_set_v->obj_n <= 1)
        return 0;
    double diameter = 0;
    for (obj_node_t* e1 = obj_set_v->head->next; e1 != NULL; e1 = e1->next)
        for (obj_node_t* e2 = e1->next; e2 != NULL; e2 = e2->next) {
            if (e1->obj_v == e2->obj_v)
                continue; /* the same object is at distance 0 */
            double d = calc_dist_obj(e1->obj_v, e2->obj_v, dim);
            if (d > diameter)
                diameter = d;
        }
    return diameter;
}

/* The measure's traits alone decide: its query-distance part, then the
 * diameter added or the larger of the two. */
double comp_cost(int measure, obj_set_t* obj_set_v, query_t* q)
{
    if (!measure_defined(measure))
        return 0;
    double part = measure_uses_farthest(measure)  ? comp_farthest(obj_set_v, q)
                  : measure_uses_closest(measure) ? comp_closest(obj_set_v, q)
                                                   : comp_sum(obj_set_v, q);
    bool with_diam = measure_adds_diameter(measure) || measure_maxes_diameter(measure);
    return measure_join(measure, part, with_diam ? comp_diameter(obj_set_v, q->loc_v->dim) : 0);
}

/* The per-keyword nearest holders, front insertion, and the largest of
 * their distances in LB. */
static obj_set_t* nearest_per_keyword(mem_count_t* mem, const IRTree_t* tree, query_t* q, double& LB)
{
    obj_set_t* obj_set_v = alloc_obj_set(mem);
    LB = 0;
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next) {
        obj_t* obj_v = const_NN_key(mem, tree, q->loc_v, k->key, NULL);
        if (obj_v == NULL) {
            release_obj_set(obj_set_v);
            return NULL;
        }
        double d = dist_obj_query(obj_v, q);
        if (d > LB)
            LB = d;
        /* front insertion: the set lists the holders in reverse keyword order */
        add_obj_set_entry(obj_v, obj_set_v);
    }
    return obj_set_v;
}

obj_set_t* comp_bounds(mem_count_t* mem, const IRTree_t* tree, int measure, query_t* q, double& LB, double& UB)
{
    obj_set_t* obj_set_v = nearest_per_keyword(mem, tree, q, LB);
    if (obj_set_v != NULL)
        UB = comp_cost(measure, obj_set_v, q);
    return obj_set_v;
}

obj_set_t* nearest_holders(mem_count_t* mem, const IRTree_t* tree, query_t* q)
{
    double LB;
    obj_set_t* S = nearest_per_keyword(mem, tree, q, LB);
    if (S != NULL)
        remove_identical_obj(S);
    return S;
}
