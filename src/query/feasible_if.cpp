/*
 * Inverted file of an object set: one bst node per keyword, each owning the
 * object set of the source objects that hold the keyword.  Taking out the
 * keywords of one object and putting them back reuses the same nodes, so a
 * take-out followed by its restore leaves the same nodes, keys and lists.
 * Nodes and removal-list entries are counted in the inverted file's counter.
 */
#include <cstdlib>

#include "alloc.h"
#include "feasible_if.h"
#include "geometry.h"
#include "keyword_set.h"
#include "records.h"

static bst_node_t* alloc_IF_node(mem_count_t* mem, double key)
{
    bst_node_t* node_v = (bst_node_t*)alloc_counted_no_peak(mem, 1, sizeof(bst_node_t), SIZE_BST_NODE);
    node_v->key = key;
    node_v->item = alloc_obj_set(mem);
    return node_v;
}

/* The inverted file of psi_v with holders(i, node's list) filling the
 * list of the i-th keyword. */
template <typename F>
static bst_t* make_IF(mem_count_t* mem, psi_t* psi_v, F holders)
{
    bst_t* IF_v = bst_ini(mem);
    k_node_t* k_node_v = psi_v->k_head->next;
    for (int i = 0; i < psi_v->key_n; i++, k_node_v = k_node_v->next) {
        bst_node_t* node_v = alloc_IF_node(mem, k_node_v->key);
        holders(i, k_node_v->key, IF_holders(node_v));
        bst_insert(IF_v, node_v);
    }
    mem_peak_reaching(mem, mem->v); /* the peak rises once, when the building ends */
    return IF_v;
}

bst_t* const_IF(mem_count_t* mem, kw_masks_t* mk, obj_set_t* obj_set_v, psi_t* psi_v)
{
    return make_IF(mem, psi_v, [mk, obj_set_v](int, double key, obj_set_t* list) {
        /* Front insertion: each list runs in the reverse of the source set's order. */
        for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next)
            if (has_key_obj(mk, e->obj_v, key))
                add_obj_set_entry(e->obj_v, list);
    });
}

bst_t* const_IF_holders(mem_count_t* mem, psi_t* psi_v, obj_t* const* const* holders, const int* holder_n)
{
    return make_IF(mem, psi_v, [holders, holder_n](int i, double, obj_set_t* list) {
        for (int j = holder_n[i] - 1; j >= 0; j--)
            add_obj_set_entry(holders[i][j], list);
    });
}

bst_node_list_t* alloc_bst_node_list_entry(mem_count_t* mem, bool raise_peak)
{
    bst_node_list_t* entry = (bst_node_list_t*)alloc_zeroed(1, sizeof(bst_node_list_t));
    if (raise_peak)
        mem_add(mem, SIZE_BST_NODE_LIST);
    else
        mem_add_no_peak(mem, SIZE_BST_NODE_LIST);
    return entry;
}

void push_bst_node_list_entry(mem_count_t* mem, bst_node_list_t* head, bst_node_t* node_v, bool raise_peak)
{
    bst_node_list_t* entry = alloc_bst_node_list_entry(mem, raise_peak);
    entry->bst_node_v = node_v;
    entry->next = head->next;
    head->next = entry;
}

bst_node_list_t* update_IF_obj(bst_t* IF_v, obj_t* obj_v)
{
    /* The list is counted without touching the peak; the peak is raised once at the end. */
    bst_node_list_t* head = alloc_bst_node_list_entry(IF_v->mem, false);
    for (k_node_t* k = obj_v->k_head->next; k != NULL; k = k->next) {
        bst_node_t* node_v = bst_search(IF_v, k->key);
        if (node_v == NULL)
            continue;
        bst_delete(IF_v, node_v);
        node_v->p = node_v->left = node_v->right = NULL;
        /* Newest removal right behind the head. */
        push_bst_node_list_entry(IF_v->mem, head, node_v, false);
    }
    mem_peak_reaching(IF_v->mem, IF_v->mem->v); /* the peak rises once, when the building ends */
    return head;
}

void restore_IF_bst_node_list(bst_t* IF_v, bst_node_list_t* bst_node_list_v)
{
    /* Newest removal first; the restored shape may differ from the original. */
    for (bst_node_list_t* e = bst_node_list_v->next; e != NULL; e = e->next)
        bst_insert(IF_v, e->bst_node_v);
}

void release_bst_node_list(mem_count_t* mem, bst_node_list_t* bst_node_list_v)
{
    while (bst_node_list_v != NULL) {
        bst_node_list_t* next = bst_node_list_v->next;
        free(bst_node_list_v);
        mem_sub(mem, SIZE_BST_NODE_LIST);
        bst_node_list_v = next;
    }
}

void release_IF_sub(mem_count_t* mem, bst_node_t* x)
{
    if (x == NULL)
        return;
    release_IF_sub(mem, x->left);
    release_IF_sub(mem, x->right);
    release_obj_set(IF_holders(x));
    free(x);
    mem_sub(mem, SIZE_BST_NODE);
}

void release_IF(bst_t* t)
{
    if (t == NULL)
        return;
    if (t->root != NULL)
        release_IF_sub(t->mem, t->root);
    mem_sub(t->mem, SIZE_BST);
    free(t);
}
