/*
 * The current keyword list of the masks and the per-object cache (the
 * per-node cache is node_mask_bits of the index).  Generation 0 never names
 * a list, so zeroed objects and nodes start stale; generations only grow.
 */
#include "keyword_mask.h"

mask_list_t mask_now;

static bool same_list(const k_node_t* k)
{
    int i = 0;
    for (; k != NULL; k = k->next, i++)
        if (i >= mask_now.key_n || mask_now.key[i] != k->key)
            return false;
    return i == mask_now.key_n;
}

/* A list too long for masks leaves mask_now.gen 0, so the count of handed-out
 * generations is kept apart: a later list never reuses an old one. */
static void new_generation()
{
    mask_now.last_gen = mask_now.last_gen + 1 != 0 ? mask_now.last_gen + 1 : 1;
    mask_now.gen = mask_now.last_gen;
}

bool mask_use_query(const query_t* q)
{
    const k_node_t* first = q->psi_v->k_head->next;
    if (mask_now.gen != 0 && same_list(first))
        return true;
    int n = 0;
    for (const k_node_t* k = first; k != NULL; k = k->next, n++) {
        if (n == MASK_KEYS_MAX) {
            mask_now.gen = 0;
            return false;
        }
        mask_now.key[n] = k->key;
    }
    mask_now.key_n = n;
    new_generation();
    return true;
}

void mask_forget()
{
    if (mask_now.gen != 0)
        new_generation();
}

int mask_key_pos_slow(double key)
{
    if (mask_now.gen == 0)
        return -1;
    int pos = -1;
    for (int i = 0; i < mask_now.key_n; i++)
        if (mask_now.key[i] == key) {
            pos = i;
            break;
        }
    mask_now.pos_gen = mask_now.gen;
    mask_now.pos_key = key;
    mask_now.pos = pos;
    return pos;
}

uint64_t obj_mask_slow(obj_t* obj_v)
{
    if (obj_v->mask_gen == mask_now.gen)
        return obj_v->mask;
    uint64_t mask = 0;
    for (const k_node_t* k = obj_v->k_head->next; k != NULL; k = k->next)
        for (int i = 0; i < mask_now.key_n; i++)
            if (mask_now.key[i] == k->key)
                mask |= (uint64_t)1 << i;
    obj_v->mask = mask;
    obj_v->mask_gen = mask_now.gen;
    return mask;
}

unsigned int mask_generation() { return mask_now.gen; }

int mask_key_n() { return mask_now.key_n; }

double mask_key(int i) { return mask_now.key[i]; }
