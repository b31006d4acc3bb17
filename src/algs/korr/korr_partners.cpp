/*
 * Filling the partner arrays of a pivot.  Masks come from q's mask record
 * (keyword_mask.h) when q has one and its list is short enough for it (one
 * word), else from the objects' keyword lists.
 */
#include "index.h"
#include "korr_partners.h"
#include "geometry.h"
#include "keyword_mask.h"

/* Bit i of m: obj_v holds the i-th keyword of q's list. */
static void keyword_mask_of(uint64_t* m, int words, obj_t* obj_v, query_t* q, bool cached)
{
    for (int w = 0; w < words; w++)
        m[w] = 0;
    if (cached) {
        m[0] = obj_mask(q->masks, obj_v);
        return;
    }
    for (const k_node_t* k = obj_v->k_head->next; k != NULL; k = k->next) {
        int i = 0;
        for (const k_node_t* key = q->psi_v->k_head->next; key != NULL; key = key->next, i++)
            if (key->key == k->key)
                m[i / 64] |= (uint64_t)1 << (i % 64);
    }
}

static int list_length(const psi_t* psi_v)
{
    int n = 0;
    for (const k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        n++;
    return n;
}

int fill_partner_pool(partner_pool_t* p, obj_set_t* S, obj_t* pivot, query_t* q, std::vector<uint64_t>& pivot_missing)
{
    int dim = q->loc_v->dim;
    int key_n = list_length(q->psi_v);
    bool cached = mask_use_query(q);
    p->words = cached || key_n == 0 ? 1 : (key_n + 63) / 64;
    p->n = S->obj_n;
    p->dim = dim;
    p->obj.resize(p->n);
    p->d_q.resize(p->n);
    p->d_pivot.resize(p->n);
    p->id.resize(p->n);
    p->coord.resize((size_t)p->n * dim);
    p->mask.resize((size_t)p->n * p->words);
    int i = 0;
    for (obj_node_t* it = S->head->next; it != NULL; it = it->next, i++) {
        obj_t* o = it->obj_v;
        p->obj[i] = o;
        p->d_q[i] = it->dist;
        p->d_pivot[i] = calc_dist_obj(o, pivot, dim);
        p->id[i] = o->id;
        for (int d = 0; d < dim; d++)
            p->coord[(size_t)i * dim + d] = o->MBR[d].min;
        keyword_mask_of(&p->mask[(size_t)i * p->words], p->words, o, q, cached);
    }
    std::vector<uint64_t> held(p->words);
    keyword_mask_of(held.data(), p->words, pivot, q, cached);
    pivot_missing.assign(p->words, 0);
    for (i = 0; i < key_n; i++)
        if (!((held[i / 64] >> (i % 64)) & 1))
            pivot_missing[i / 64] |= (uint64_t)1 << (i % 64);
    return key_n;
}
