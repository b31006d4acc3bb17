/*
 * Sorted, two-disk and dominance-filtered retrieval over the tree, one
 * depth-first walk for all forms: prune by rectangle, by the node's keyword
 * bitmap and, in the dominance forms, by the objects kept so far; enclosed
 * subtrees are collected without geometric tests.  Positions run 0..num-1.
 */
#include <cstdlib>

#include "bit_operator.h"
#include "geometry.h"
#include "irtree.h"
#include "keyword_mask.h"
#include "keyword_set.h"
#include "node_relevance.h"
#include "records.h"
#include "unified_retrieval.h"

/* How a walk adds the objects it finds. */
enum retrieval_form {
    FORM_SORTED,   /* add_obj_set_entry_sorted by distance from loc_v */
    FORM_PLAIN,    /* add_obj_set_entry at the front */
    FORM_DOMINANT, /* add_obj_set_entry_domanint, and skip dominated subtrees */
};

typedef struct retrieval {
    mem_count_t* mem;   /* the counter the set found charges */
    const IRTree_t* tree; /* the tree walked */
    disk_t* disk_v1;    /* the disk, or the first of two */
    disk_t* disk_v2;    /* the second disk; null in the one-disk forms */
    query_t* q;         /* relevance and dominance are over its keywords */
    loc_t* loc_v;       /* sort location of FORM_SORTED; null otherwise */
    retrieval_form form;/* add step */
    bool masks;         /* q's keyword masks are current (set by retrieve) */
} retrieval_t;

/* Relevance tests of one walk: bit tests once the masks serve q's list. */
static bool relevant_obj(obj_t* obj_v, const retrieval_t* r)
{
    return r->masks ? obj_mask(r->q->masks, obj_v) != 0 : is_relevant_obj(obj_v, r->q);
}

static unsigned int relevant_entries(node_t* node_v, const retrieval_t* r)
{
    return r->masks ? node_mask_bits(r->q->masks, node_v) : is_relevant_node(node_v, r->q);
}

static bool meets(range* MBR, const retrieval_t* r)
{
    return is_overlap(MBR, r->disk_v1) && (r->disk_v2 == NULL || is_overlap(MBR, r->disk_v2));
}

static bool inside(range* MBR, const retrieval_t* r)
{
    return is_enclosed(MBR, r->disk_v1) && (r->disk_v2 == NULL || is_enclosed(MBR, r->disk_v2));
}

static void add_found(obj_t* obj_v, obj_set_t* obj_set_v, const retrieval_t* r)
{
    if (r->form == FORM_SORTED)
        add_obj_set_entry_sorted(obj_v, obj_set_v, dist_obj_loc(obj_v, r->loc_v));
    else if (r->form == FORM_PLAIN)
        add_obj_set_entry(obj_v, obj_set_v);
    else
        add_obj_set_entry_domanint(obj_v, obj_set_v, r->q);
}

/* A child is skipped in the dominance forms when an object kept so far
 * dominates its whole subtree; the answer depends on the walk order. */
static bool skipped_as_dominated(node_t* child, obj_set_t* obj_set_v, const retrieval_t* r)
{
    return r->form == FORM_DOMINANT && check_dominant(child, obj_set_v, r->q);
}

/* Every relevant object below node_v, without geometric tests. */
static void collect_subtree(node_t* node_v, obj_set_t* obj_set_v, const retrieval_t* r)
{
    if (node_v->level == 0) {
        for (int i = 0; i < node_v->num; i++) {
            obj_t* obj_v = (obj_t*)node_v->child[i];
            if (relevant_obj(obj_v, r))
                add_found(obj_v, obj_set_v, r);
        }
        return;
    }
    unsigned int bits = relevant_entries(node_v, r);
    for (int i = 0; i < node_v->num; i++) {
        node_t* child = (node_t*)node_v->child[i];
        if (get_k_bit(bits, i) && !skipped_as_dominated(child, obj_set_v, r))
            collect_subtree(child, obj_set_v, r);
    }
}

/* node_v's rectangle MBR is known to meet the disk(s). */
static void walk(node_t* node_v, range* MBR, obj_set_t* obj_set_v, const retrieval_t* r)
{
    if (inside(MBR, r)) {
        collect_subtree(node_v, obj_set_v, r);
        return;
    }
    if (node_v->level == 0) {
        for (int i = 0; i < node_v->num; i++) {
            obj_t* obj_v = (obj_t*)node_v->child[i];
            if (inside(obj_v->MBR, r) && relevant_obj(obj_v, r))
                add_found(obj_v, obj_set_v, r);
        }
        return;
    }
    unsigned int bits = relevant_entries(node_v, r);
    for (int i = 0; i < node_v->num; i++) {
        node_t* child = (node_t*)node_v->child[i];
        if (!get_k_bit(bits, i) || !meets(node_v->MBRs[i], r))
            continue;
        if (!skipped_as_dominated(child, obj_set_v, r))
            walk(child, node_v->MBRs[i], obj_set_v, r);
    }
}

/* Starts the walk at the root with its rectangle computed for the call
 * (not counted). */
static obj_set_t* retrieve(retrieval_t* r)
{
    r->masks = mask_use_query(r->q);
    obj_set_t* obj_set_v = alloc_obj_set(r->mem);
    range* MBR = get_MBR_node(r->tree->root, r->tree->dim);
    if (meets(MBR, r))
        walk(r->tree->root, MBR, obj_set_v, r);
    free(MBR);
    return obj_set_v;
}

obj_set_t* range_query_sorted_dist(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v, query_t* q, loc_t* loc_v)
{
    retrieval_t r = {mem, tree, disk_v, NULL, q, loc_v, FORM_SORTED, false};
    return retrieve(&r);
}

obj_set_t* range_query(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v1, disk_t* disk_v2, query_t* q)
{
    retrieval_t r = {mem, tree, disk_v1, disk_v2, q, NULL, FORM_PLAIN, false};
    return retrieve(&r);
}

obj_set_t* range_query_dominant(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v, query_t* q)
{
    retrieval_t r = {mem, tree, disk_v, NULL, q, NULL, FORM_DOMINANT, false};
    return retrieve(&r);
}

obj_set_t* range_query_dominant(mem_count_t* mem, const IRTree_t* tree, disk_t* disk_v1, disk_t* disk_v2,
                                query_t* q)
{
    retrieval_t r = {mem, tree, disk_v1, disk_v2, q, NULL, FORM_DOMINANT, false};
    return retrieve(&r);
}

void add_obj_set_entry_domanint(obj_t* obj_v, obj_set_t* obj_set_v, query_t* q)
{
    double d_o1_q = dist_obj_loc(obj_v, q->loc_v);
    obj_node_t* prev = obj_set_v->head;
    while (prev->next != NULL) {
        obj_t* o2 = prev->next->obj_v;
        double d_o2_q = dist_obj_loc(o2, q->loc_v);
        if (d_o1_q > d_o2_q) {
            if (isDominated(q->masks, obj_v, o2, q->psi_v))
                return; /* members removed earlier in this call stay removed */
        } else if (isDominated(q->masks, o2, obj_v, q->psi_v)) {
            /* Not farther and holding as much: at equal distance the newcomer wins. */
            remove_obj_set_entry_after(obj_set_v, prev);
            continue;
        }
        prev = prev->next;
    }
    add_obj_set_entry(obj_v, obj_set_v);
}

bool check_dominant(node_t* node_v, obj_set_t* obj_set_v, query_t* q)
{
    double d_node_q = calc_minDist_node(node_v, q->loc_v);
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next) {
        /* Strictly nearer than the subtree's nearest point. */
        if (d_node_q > dist_obj_loc(e->obj_v, q->loc_v) && isDominated(q->masks, node_v, e->obj_v, q->psi_v))
            return true;
    }
    return false;
}

bool isDominated(kw_masks_t* mk, obj_t* obj_v, obj_t* obj_v2, psi_t* psi_v)
{
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next) {
        if (has_key_obj(mk, obj_v, k->key) && !has_key_obj(mk, obj_v2, k->key))
            return false;
    }
    return true;
}

bool isDominated(kw_masks_t* mk, node_t* node_v, obj_t* obj_v2, psi_t* psi_v)
{
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next) {
        if (has_key_node(node_v, k->key) && !has_key_obj(mk, obj_v2, k->key))
            return false;
    }
    return true;
}

b_heap_t* heap_sort_obj_set2(mem_count_t* mem, obj_set_t* obj_set_v, loc_t* loc_v2, double dist_max)
{
    b_heap_t* R_heap = alloc_b_heap(mem, obj_set_v->obj_n + 1);
    int rear = 1;
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next) {
        double d = dist_obj_loc(e->obj_v, loc_v2);
        if (d > dist_max)
            continue;
        R_heap->obj_arr[rear].key = d;
        R_heap->obj_arr[rear].obj_v = e->obj_v;
        b_h_insert(R_heap, rear);
        rear++;
    }
    return R_heap;
}

void remove_obj_set_entry(obj_set_t* obj_set_v, obj_t* obj_v)
{
    for (obj_node_t* prev = obj_set_v->head; prev->next != NULL; prev = prev->next) {
        if (prev->next->obj_v == obj_v) {
            remove_obj_set_entry_after(obj_set_v, prev);
            return;
        }
    }
}
