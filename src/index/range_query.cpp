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
#include "keyword_mask.h"
#include "keyword_set.h"
#include "node_relevance.h"
#include "records.h"

/* One walk: the query's keyword masks are made current once at its entry,
 * so the relevance tests inside it are bit tests without the list check. */
typedef struct walk {
    disk_t* disk_v; /* the disk, null for a subtree retrieval */
    query_t* q;     /* the query */
    bool masks;     /* the masks serve q's keyword list */
} walk_t;

static walk_t start_walk(disk_t* disk_v, query_t* q) { return walk_t{disk_v, q, mask_use_query(q)}; }

static bool walk_relevant_obj(const walk_t* w, obj_t* obj_v)
{
    return w->masks ? obj_mask(w->q->masks, obj_v) != 0 : is_relevant_obj(obj_v, w->q);
}

static unsigned int walk_relevant_entries(const walk_t* w, node_t* node_v)
{
    return w->masks ? node_mask_bits(w->q->masks, node_v) : is_relevant_node(node_v, w->q);
}

static void walk_sub_tree(const walk_t* w, node_t* node_v, obj_set_t* obj_set_v)
{
    if (node_v->level > 0) {
        unsigned int p_list = walk_relevant_entries(w, node_v);
        for (int i = 0; i < node_v->num; i++)
            if (get_k_bit(p_list, i))
                walk_sub_tree(w, (node_t*)node_v->child[i], obj_set_v);
        return;
    }
    for (int i = 0; i < node_v->num; i++) {
        obj_t* obj_v = (obj_t*)node_v->child[i];
        if (walk_relevant_obj(w, obj_v))
            add_obj_set_entry(obj_v, obj_set_v);
    }
}

static void walk_disk(const walk_t* w, node_t* node_v, obj_set_t* obj_set_v)
{
    disk_t* disk_v = w->disk_v;
    bool is_root = node_v->parent == NULL;
    range* MBR = is_root ? get_MBR_node(node_v, disk_v->center->dim) : node_v->parent->MBRs[node_v->loc];
    if (!is_overlap(MBR, disk_v)) {
        if (is_root)
            free(MBR);
        return;
    }
    if (is_enclosed(MBR, disk_v)) {
        walk_sub_tree(w, node_v, obj_set_v);
    } else if (node_v->level > 0) {
        unsigned int p_list = walk_relevant_entries(w, node_v);
        for (int i = 0; i < node_v->num; i++)
            if (get_k_bit(p_list, i))
                walk_disk(w, (node_t*)node_v->child[i], obj_set_v);
    } else {
        for (int i = 0; i < node_v->num; i++) {
            obj_t* obj_v = (obj_t*)node_v->child[i];
            /* the geometric test comes first */
            if (is_enclosed(obj_v->MBR, disk_v) && walk_relevant_obj(w, obj_v))
                add_obj_set_entry(obj_v, obj_set_v);
        }
    }
    if (is_root)
        free(MBR);
}

obj_set_t* range_query(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v, query_t* q)
{
    obj_set_t* obj_set_v = alloc_obj_set(mem);
    range_query_sub(tree->root, disk_v, obj_set_v, q);
    return obj_set_v;
}

void range_query_sub(node_t* node_v, disk_t* disk_v, obj_set_t*& obj_set_v, query_t* q)
{
    walk_t w = start_walk(disk_v, q);
    walk_disk(&w, node_v, obj_set_v);
}

void retrieve_sub_tree(node_t* node_v, obj_set_t*& obj_set_v, query_t* q)
{
    walk_t w = start_walk(NULL, q);
    walk_sub_tree(&w, node_v, obj_set_v);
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
        if (drop(prev->next->obj_v, disk_v))
            remove_obj_set_entry_after(obj_set_v, prev);
        else
            prev = prev->next;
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
