/*
 * Best-first keyword nearest-neighbour search.  The heap holds tree nodes
 * keyed by the minimum distance from their rectangle to the point; a node is
 * queued only when its inverted file leads to the keyword, its rectangle
 * meets the disk and it could hold a strictly nearer object.
 */
#include <cfloat>
#include <cstdlib>

#include "nn_search.h"
#include "b_heap.h"
#include "bit_operator.h"
#include "geometry.h"
#include "irtree.h"
#include "node_relevance.h"

/* Scans the entries of node_v that lead to the keyword (bits of p_list):
 * objects of a leaf update the best, children of an inner node are queued. */
static void NN_visit_node(node_t* node_v, unsigned int p_list, loc_t* loc_v, disk_t* disk_v,
                          b_heap_t*& U, int& rear, double& best, obj_t*& best_obj)
{
    for (int i = 0; i < node_v->num; i++) {
        if (!get_k_bit(p_list, i))
            continue;
        range* MBR = node_v->level == 0 ? ((obj_t*)node_v->child[i])->MBR : node_v->MBRs[i];
        if (disk_v != NULL && !is_overlap(MBR, disk_v))
            continue;
        double d = calc_minDist(MBR, loc_v);
        if (!(d < best))
            continue; /* strict: an equally near entry never replaces the earlier one */
        if (node_v->level == 0) {
            best = d;
            best_obj = (obj_t*)node_v->child[i];
        } else {
            U->obj_arr[rear].node_v = (node_t*)node_v->child[i];
            U->obj_arr[rear].key = d;
            b_h_insert(U, rear);
            rear++;
        }
    }
}

obj_t* const_NN_key(mem_count_t* mem, const IRTree_t* tree, loc_t* loc_v, double key, disk_t* disk_v)
{
    node_t* root = tree->root;
    if (root->num == 0)
        return NULL;
    range* MBR = get_MBR_node(root, tree->dim);
    if (disk_v != NULL && !is_overlap(MBR, disk_v)) {
        free(MBR);
        return NULL;
    }
    b_heap_t* U = alloc_b_heap_unzeroed(mem, tree->obj_n / 32 + 1);
    U->obj_arr[1].node_v = root;
    U->obj_arr[1].key = calc_minDist(MBR, loc_v);
    free(MBR);
    b_h_insert(U, 1);
    int rear = 2;

    double best = DBL_MAX;
    obj_t* best_obj = NULL;
    while (!b_h_is_empty(U)) {
        h_obj_t* top = &U->obj_arr[b_h_get_top(U)];
        if (top->key >= best)
            break; /* no queued subtree can hold a strictly nearer object */
        node_t* node_v = top->node_v;
        unsigned int p_list = has_key_node(node_v, key);
        if (p_list != 0)
            NN_visit_node(node_v, p_list, loc_v, disk_v, U, rear, best, best_obj);
    }
    release_b_heap(U);
    return best_obj;
}
