/*
 * Range retrieval and the distance filters.  The walk enters only children
 * whose inverted-file bits lead to a query keyword and whose rectangle
 * meets the disk; a subtree inside the disk is collected by keyword tests
 * alone.  New objects go to the front of the result set.
 */
#include <cstdlib>

#include "range_query.h"
#include "bit_operator.h"
#include "geometry.h"
#include "irtree.h"
#include "keyword_set.h"
#include "node_relevance.h"
#include "records.h"

obj_set_t* range_query(disk_t* disk_v, query_t* q)
{
    obj_set_t* obj_set_v = alloc_obj_set();
    range_query_sub(IRTree_v.root, disk_v, obj_set_v, q);
    return obj_set_v;
}

void range_query_sub(node_t* node_v, disk_t* disk_v, obj_set_t*& obj_set_v, query_t* q)
{
    bool is_root = node_v->parent == NULL;
    range* MBR = is_root ? get_MBR_node(node_v, IRTree_v.dim) : node_v->parent->MBRs[node_v->loc];
    if (!is_overlap(MBR, disk_v)) {
        if (is_root)
            free(MBR);
        return;
    }
    if (is_enclosed(MBR, disk_v)) {
        retrieve_sub_tree(node_v, obj_set_v, q);
    } else if (node_v->level > 0) {
        unsigned int p_list = is_relevant_node(node_v, q);
        for (int i = 0; i < node_v->num; i++)
            if (get_k_bit(p_list, i))
                range_query_sub((node_t*)node_v->child[i], disk_v, obj_set_v, q);
    } else {
        for (int i = 0; i < node_v->num; i++) {
            obj_t* obj_v = (obj_t*)node_v->child[i];
            /* the geometric test comes first */
            if (is_enclosed(obj_v->MBR, disk_v) && is_relevant_obj(obj_v, q))
                add_obj_set_entry(obj_v, obj_set_v);
        }
    }
    if (is_root)
        free(MBR);
}

void retrieve_sub_tree(node_t* node_v, obj_set_t*& obj_set_v, query_t* q)
{
    if (node_v->level > 0) {
        unsigned int p_list = is_relevant_node(node_v, q);
        for (int i = 0; i < node_v->num; i++)
            if (get_k_bit(p_list, i))
                retrieve_sub_tree((node_t*)node_v->child[i], obj_set_v, q);
        return;
    }
    for (int i = 0; i < node_v->num; i++) {
        obj_t* obj_v = (obj_t*)node_v->child[i];
        if (is_relevant_obj(obj_v, q))
            add_obj_set_entry(obj_v, obj_set_v);
    }
}

/* Distance from an object's location to the disk's centre: for a point
 * rectangle calc_minDist is the point distance (same float differences up
 * to sign), without making the point. */
static inline double dist_to_center(obj_t* obj_v, disk_t* disk_v)
{
    return calc_minDist(obj_v->MBR, disk_v->center);
}

/* Unlinks and frees every entry for which drop(entry, disk) holds. */
static void filter_obj_set(obj_set_t* obj_set_v, disk_t* disk_v,
                           bool (*drop)(obj_t* obj_v, disk_t* disk_v))
{
    obj_node_t* prev = obj_set_v->head;
    while (prev->next != NULL) {
        obj_node_t* e = prev->next;
        if (!drop(e->obj_v, disk_v)) {
            prev = e;
            continue;
        }
        prev->next = e->next;
        free(e);
        obj_set_v->obj_n--;
        mem_sub(SIZE_OBJ_NODE);
    }
}

static bool on_circle(obj_t* obj_v, disk_t* disk_v)
{
    return dist_to_center(obj_v, disk_v) == disk_v->radius;
}

static bool outside_circle(obj_t* obj_v, disk_t* disk_v)
{
    return dist_to_center(obj_v, disk_v) > disk_v->radius;
}

static bool strictly_inside(obj_t* obj_v, disk_t* disk_v)
{
    return calc_maxDist(obj_v->MBR, disk_v->center) < disk_v->radius;
}

void refine_region(obj_set_t* obj_set_v, disk_t* disk_v)
{
    filter_obj_set(obj_set_v, disk_v, on_circle);
}

void obj_filter_range(obj_set_t*& O_t, disk_t* disk_v)
{
    filter_obj_set(O_t, disk_v, outside_circle);
}

void obj_exclusion_disk(obj_set_t* obj_set_v, disk_t* disk_v)
{
    filter_obj_set(obj_set_v, disk_v, strictly_inside);
}
