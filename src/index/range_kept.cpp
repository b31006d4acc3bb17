/*
 * The narrowed range query.  The walk takes the same branches and the same
 * geometric and keyword tests as range_query; it counts every object that
 * range_query would add and keeps those within both filter disks, in the
 * order of the walk.  Counts of whole subtrees repeat range_query's
 * subtree retrieval (entries with a query keyword below, relevant objects).
 */
#include "range_kept.h"

#include <cstdlib>
#include <vector>

#include "bit_operator.h"
#include "geometry.h"
#include "keyword_mask.h"
#include "node_relevance.h"
#include "range_query.h"
#include "records.h"

typedef struct kept_walk {
    kw_masks_t* mk;             /* the query's masks, its list current */
    disk_t* disk_v;             /* the searched disk */
    disk_t* keep_1;             /* first filter disk */
    disk_t* keep_2;             /* second filter disk */
    long found;                 /* objects range_query would add */
    std::vector<obj_t*> kept;   /* those the filters keep, in walk order */
} kept_walk_t;

/* Relevant objects below node_v, as a subtree retrieval would collect them. */
static long relevant_below(kw_masks_t* mk, node_t* node_v)
{
    unsigned int gen = mask_generation(mk);
    mask_node_t* e = node_mask_entry(mk, node_v);
    if (e->rel_gen == gen)
        return e->rel_n;
    long n = 0;
    if (node_v->level > 0) {
        unsigned int p_list = node_mask_bits(mk, node_v);
        for (int i = 0; i < node_v->num; i++)
            if (get_k_bit(p_list, i))
                n += relevant_below(mk, (node_t*)node_v->child[i]);
    } else {
        for (int i = 0; i < node_v->num; i++)
            if (obj_mask(mk, (obj_t*)node_v->child[i]) != 0)
                n++;
    }
    e->rel_n = n;
    e->rel_gen = gen;
    return n;
}

/* A point of the rectangle can lie within both filter disks. */
static bool may_keep(const kept_walk_t* w, range* MBR)
{
    return is_overlap(MBR, w->keep_1) && is_overlap(MBR, w->keep_2);
}

/* obj_filter_range's test: distance to the centre at most the radius. */
static bool within(obj_t* obj_v, disk_t* disk_v) { return !(calc_minDist(obj_v->MBR, disk_v->center) > disk_v->radius); }

static void take_relevant_obj(kept_walk_t* w, obj_t* obj_v)
{
    if (obj_mask(w->mk, obj_v) == 0)
        return;
    w->found++;
    if (within(obj_v, w->keep_1) && within(obj_v, w->keep_2))
        w->kept.push_back(obj_v);
}

static void kept_sub_tree(kept_walk_t* w, node_t* node_v)
{
    if (node_v->level == 0) {
        for (int i = 0; i < node_v->num; i++)
            take_relevant_obj(w, (obj_t*)node_v->child[i]);
        return;
    }
    unsigned int p_list = node_mask_bits(w->mk, node_v);
    for (int i = 0; i < node_v->num; i++) {
        if (!get_k_bit(p_list, i))
            continue;
        node_t* child = (node_t*)node_v->child[i];
        if (may_keep(w, node_v->MBRs[child->loc]))
            kept_sub_tree(w, child);
        else
            w->found += relevant_below(w->mk, child);
    }
}

/* MBR: the node's rectangle, the root's made for the call. */
static void kept_disk(kept_walk_t* w, node_t* node_v, range* MBR)
{
    if (!is_overlap(MBR, w->disk_v))
        return;
    if (is_enclosed(MBR, w->disk_v)) {
        if (may_keep(w, MBR))
            kept_sub_tree(w, node_v);
        else
            w->found += relevant_below(w->mk, node_v);
    } else if (node_v->level > 0) {
        unsigned int p_list = node_mask_bits(w->mk, node_v);
        for (int i = 0; i < node_v->num; i++)
            if (get_k_bit(p_list, i))
                kept_disk(w, (node_t*)node_v->child[i], node_v->MBRs[((node_t*)node_v->child[i])->loc]);
    } else {
        for (int i = 0; i < node_v->num; i++) {
            obj_t* obj_v = (obj_t*)node_v->child[i];
            if (is_enclosed(obj_v->MBR, w->disk_v))
                take_relevant_obj(w, obj_v);
        }
    }
}

obj_set_t* range_query_kept(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v, query_t* q, disk_t* keep_1, disk_t* keep_2)
{
    if (!mask_use_query(q)) {
        obj_set_t* obj_set_v = range_query(mem, tree, disk_v, q);
        obj_filter_range(obj_set_v, keep_1);
        obj_filter_range(obj_set_v, keep_2);
        return obj_set_v;
    }
    obj_set_t* obj_set_v = alloc_obj_set(mem);
    kept_walk_t w = {q->masks, disk_v, keep_1, keep_2, 0, std::vector<obj_t*>()};
    range* MBR = get_MBR_node(tree->root, tree->dim);
    kept_disk(&w, tree->root, MBR);
    free(MBR);
    /* range_query adds one entry per object found, front first, and the
     * filters give back each dropped entry. */
    long dropped = w.found - (long)w.kept.size();
    mem_add_n(mem, SIZE_OBJ_NODE, dropped);
    for (obj_t* obj_v : w.kept)
        add_obj_set_entry(obj_v, obj_set_v);
    mem_sub_n(mem, SIZE_OBJ_NODE, dropped);
    return obj_set_v;
}
