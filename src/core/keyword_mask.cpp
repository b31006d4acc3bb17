/*
 * The mask record: its current keyword list, the object entries and the
 * arrays' growth (the node entries are filled by node_mask_bits of the
 * index).  Generation 0 never names a list, so zeroed entries start stale;
 * generations only grow.
 */
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "keyword_mask.h"

void masks_init(kw_masks_t* mk) { memset(mk, 0, sizeof *mk); }

void masks_release(kw_masks_t* mk)
{
    free(mk->obj);
    free(mk->node);
    masks_init(mk);
}

static bool same_list(const kw_masks_t* mk, const k_node_t* k)
{
    int i = 0;
    for (; k != NULL; k = k->next, i++)
        if (i >= mk->key_n || mk->key[i] != k->key)
            return false;
    return i == mk->key_n;
}

/* A list too long for masks leaves gen 0, so the count of handed-out
 * generations is kept apart: a later list never reuses an old one. */
static void new_generation(kw_masks_t* mk)
{
    mk->last_gen = mk->last_gen + 1 != 0 ? mk->last_gen + 1 : 1;
    mk->gen = mk->last_gen;
}

void masks_forget(kw_masks_t* mk)
{
    if (mk->gen != 0)
        new_generation(mk);
}

/* Grows *arr from cap to n entries of size bytes, the new ones zeroed. */
static void grow_zeroed(void** arr, int* cap, int n, size_t size)
{
    if (n <= *cap)
        return;
    if (*cap == 0) {
        free(*arr);
        *arr = alloc_zeroed_small_pages((size_t)n, size); /* untouched pages stay unmapped until masks_populate */
    } else {
        void* grown = alloc_zeroed_small_pages((size_t)n, size);
        memcpy(grown, *arr, (size_t)*cap * size);
        free(*arr);
        *arr = grown;
    }
    *cap = n;
}

void masks_serve(kw_masks_t* mk, const void* tree, unsigned int tree_change, int obj_n, int node_n)
{
    if (mk->tree != tree || mk->tree_change != tree_change) {
        masks_forget(mk);
        mk->tree = tree;
        mk->tree_change = tree_change;
    }
    grow_zeroed((void**)&mk->obj, &mk->obj_cap, obj_n, sizeof(mask_obj_t));
    grow_zeroed((void**)&mk->node, &mk->node_cap, node_n, sizeof(mask_node_t));
}

/* Entries zeroed again are stale (generation 0), so nothing is lost. */
void masks_populate(kw_masks_t* mk)
{
    memset(mk->obj, 0, (size_t)mk->obj_cap * sizeof(mask_obj_t));
    memset(mk->node, 0, (size_t)mk->node_cap * sizeof(mask_node_t));
}

bool mask_use_query(const query_t* q)
{
    kw_masks_t* mk = q->masks;
    if (mk == NULL)
        return false;
    const k_node_t* first = q->psi_v->k_head->next;
    if (mk->gen != 0 && same_list(mk, first))
        return true;
    int n = 0;
    for (const k_node_t* k = first; k != NULL; k = k->next, n++) {
        if (n == MASK_KEYS_MAX) {
            mk->gen = 0;
            return false;
        }
        mk->key[n] = k->key;
    }
    mk->key_n = n;
    new_generation(mk);
    return true;
}

int mask_key_pos_slow(kw_masks_t* mk, double key)
{
    int pos = -1;
    for (int i = 0; i < mk->key_n; i++)
        if (mk->key[i] == key) {
            pos = i;
            break;
        }
    mk->pos_gen = mk->gen;
    mk->pos_key = key;
    mk->pos = pos;
    return pos;
}

uint64_t obj_mask_slow(kw_masks_t* mk, obj_t* obj_v)
{
    uint64_t mask = 0;
    for (const k_node_t* k = obj_v->k_head->next; k != NULL; k = k->next)
        for (int i = 0; i < mk->key_n; i++)
            if (mk->key[i] == k->key)
                mask |= (uint64_t)1 << i;
    if (obj_v->seq < 0)
        return mask;
    mask_obj_t* e = &mk->obj[obj_v->seq];
    e->mask = mask;
    e->gen = mk->gen;
    return mask;
}
