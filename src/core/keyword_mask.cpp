/*
 * The current keyword list of the masks and the per-object cache (the
 * per-node cache is node_mask_bits of the index).  Generation 0 never names a list, so zeroed objects and nodes
 * start stale; generations only grow.
 */
#include "keyword_mask.h"

typedef struct mask_list {
    unsigned int gen;            /* generation of the list below; 0 before the first */
    int key_n;                   /* entries */
    double key[MASK_KEYS_MAX];   /* the entries in list order */
} mask_list_t;

static mask_list_t cur;

static bool same_list(const k_node_t* k)
{
    int i = 0;
    for (; k != NULL; k = k->next, i++)
        if (i >= cur.key_n || cur.key[i] != k->key)
            return false;
    return i == cur.key_n;
}

bool mask_use_query(const query_t* q)
{
    const k_node_t* first = q->psi_v->k_head->next;
    if (cur.gen != 0 && same_list(first))
        return true;
    int n = 0;
    for (const k_node_t* k = first; k != NULL; k = k->next, n++) {
        if (n == MASK_KEYS_MAX) {
            cur.gen = 0;
            return false;
        }
        cur.key[n] = k->key;
    }
    cur.key_n = n;
    mask_forget();
    return true;
}

void mask_forget() { cur.gen = cur.gen + 1 != 0 ? cur.gen + 1 : 1; }

int mask_key_pos(double key)
{
    if (cur.gen == 0)
        return -1;
    for (int i = 0; i < cur.key_n; i++)
        if (cur.key[i] == key)
            return i;
    return -1;
}

uint64_t obj_mask(obj_t* obj_v)
{
    if (obj_v->mask_gen == cur.gen)
        return obj_v->mask;
    uint64_t mask = 0;
    for (const k_node_t* k = obj_v->k_head->next; k != NULL; k = k->next)
        for (int i = 0; i < cur.key_n; i++)
            if (cur.key[i] == k->key)
                mask |= (uint64_t)1 << i;
    obj_v->mask = mask;
    obj_v->mask_gen = cur.gen;
    return mask;
}

unsigned int mask_generation() { return cur.gen; }

int mask_key_n() { return cur.key_n; }

double mask_key(int i) { return cur.key[i]; }
