/*
 * Owners and triples shared by the cost enumeration and the unified pair
 * loop: the owners of a set in ascending distance from the query, the
 * query-location object that stands in a triple for distance tests, and the
 * object set of a triple's members, which never holds that stand-in.
 */
#include <cstdlib>

#include "alloc.h"
#include "dataset.h"
#include "geometry.h"
#include "index.h"
#include "k_list.h"
#include "records.h"
#include "triple.h"

b_heap_t* heap_sort_obj_set(mem_count_t* mem, obj_set_t* obj_set_v, query_t* q)
{
    b_heap_t* b_h = alloc_b_heap(mem, obj_set_v->obj_n + 1);
    int i = 1;
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next, i++) {
        b_h->obj_arr[i].key = dist_obj_query(e->obj_v, q);
        b_h->obj_arr[i].obj_v = e->obj_v;
        b_h_insert(b_h, i);
    }
    return b_h;
}

obj_t* alloc_query_loc_obj(query_t* q)
{
    obj_t* o_q = (obj_t*)alloc_zeroed(1, sizeof(obj_t));
    alloc_obj(o_q, q->loc_v->dim);
    o_q->seq = -1; /* in no tree */
    for (int i = 0; i < q->loc_v->dim; i++)
        o_q->MBR[i].min = o_q->MBR[i].max = q->loc_v->coord[i];
    return o_q;
}

void release_query_loc_obj(obj_t* o_q)
{
    free(o_q->MBR);
    free(o_q->k_head); /* the bare head alloc_obj made: the record holds no keyword */
    free(o_q);
}

bool is_query_loc_obj(obj_t* obj_v)
{
    return obj_v->k_head->next == NULL;
}

void add_triple_entries(obj_set_t* S, tri_t* triplet_v)
{
    obj_t* members[3] = {triplet_v->o, triplet_v->o_1, triplet_v->o_2};
    for (obj_t* obj_v : members)
        if (!is_query_loc_obj(obj_v))
            add_obj_set_entry(obj_v, S);
}

obj_set_t* const_obj_set(mem_count_t* mem, tri_t* triplet_v)
{
    obj_set_t* S = alloc_obj_set(mem);
    add_triple_entries(S, triplet_v);
    return S;
}
