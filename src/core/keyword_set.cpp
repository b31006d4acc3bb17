/*
 * Keyword-set operations as nested linear scans over unsorted lists; keys
 * compare by double equality and duplicates are handled entry by entry.
 * Appended results keep their source's order and count each entry as
 * add_keyword_entry does; front-inserted results reverse it.  Every entry
 * counts 24 while it lives.
 */
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "alloc.h"
#include "k_list.h"
#include "keyword_mask.h"
#include "keyword_set.h"
#include "records.h"

/* A keyword of mk's current list is a bit test; any other a list scan. */
bool has_key_obj(kw_masks_t* mk, obj_t* obj_v, double key)
{
    int pos = mask_key_pos(mk, key);
    if (pos >= 0)
        return (obj_mask(mk, obj_v) >> pos) & 1;
    for (k_node_t* k = obj_v->k_head->next; k != NULL; k = k->next)
        if (k->key == key)
            return true;
    return false;
}

static bool has_key_list(k_node_t* k_head, double key)
{
    for (k_node_t* k = k_head->next; k != NULL; k = k->next)
        if (k->key == key)
            return true;
    return false;
}

/* True when some object of the set holds key. */
static bool has_key_obj_set(kw_masks_t* mk, obj_set_t* obj_set_v, double key)
{
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next)
        if (has_key_obj(mk, e->obj_v, key))
            return true;
    return false;
}

/* Appends key to a set whose last node is tail. */
static void append_psi_entry(psi_t* psi_v, k_node_t*& tail, double key)
{
    add_keyword_entry(psi_v->mem, tail, key);
    psi_v->key_n++;
}

/* The entries of list 1 whose presence in list 2 equals keep_present, appended to psi_v. */
static void filter_into(psi_t* psi_v, k_node_t* k_head1, k_node_t* k_head2, bool keep_present)
{
    k_node_t* tail = psi_v->k_head;
    for (k_node_t* k = k_head1->next; k != NULL; k = k->next)
        if (has_key_list(k_head2, k->key) == keep_present)
            append_psi_entry(psi_v, tail, k->key);
}

psi_t* const_psi(mem_count_t* mem, k_node_t* k_head)
{
    psi_t* psi_v = (psi_t*)alloc_zeroed(1, sizeof(psi_t));
    psi_v->k_head = k_head;
    psi_v->mem = mem;
    psi_v->key_n = 0;
    for (k_node_t* k = k_head->next; k != NULL; k = k->next)
        psi_v->key_n++;
    mem_add(mem, SIZE_PSI);
    return psi_v;
}

/* A new set made by alloc_psi holding psi_v's keys in the same order, with
 * psi_v's count. */
psi_t* copy_psi(mem_count_t* mem, psi_t* psi_v)
{
    psi_t* copy = alloc_psi(mem);
    copy_k_list(mem, copy->k_head, psi_v->k_head);
    copy->key_n = psi_v->key_n;
    return copy;
}

k_node_t* key_exclusion(mem_count_t* mem, k_node_t* k_head1, k_node_t* k_head2)
{
    k_node_t* head = (k_node_t*)alloc_counted(mem, 1, sizeof(k_node_t), SIZE_K_NODE);
    k_node_t* tail = head;
    for (k_node_t* k = k_head1->next; k != NULL; k = k->next)
        if (!has_key_list(k_head2, k->key))
            add_keyword_entry(mem, tail, k->key);
    return head;
}

void release_key_exclusion(mem_count_t* mem, k_node_t* k_head)
{
    mem_sub(mem, SIZE_K_NODE);
    release_k_list(mem, k_head);
}

psi_t* psi_exclusion(mem_count_t* mem, psi_t* psi_v1, psi_t* psi_v2)
{
    psi_t* psi_v = alloc_psi(mem);
    filter_into(psi_v, psi_v1->k_head, psi_v2->k_head, false);
    return psi_v;
}

psi_t* psi_exclusion(mem_count_t* mem, kw_masks_t* mk, psi_t* psi_v1, obj_t* obj_v)
{
    psi_t* psi_v = alloc_psi(mem);
    k_node_t* tail = psi_v->k_head;
    k_node_t* prev = psi_v1->k_head;
    while (prev->next != NULL) {
        k_node_t* k = prev->next;
        if (!has_key_obj(mk, obj_v, k->key)) {
            prev = k;
            continue;
        }
        append_psi_entry(psi_v, tail, k->key);
        prev->next = k->next;
        free(k);
        mem_sub(psi_v1->mem, SIZE_K_NODE);
        psi_v1->key_n--;
    }
    return psi_v;
}

psi_t* key_intersection(mem_count_t* mem, k_node_t* k_head1, k_node_t* k_head2)
{
    psi_t* psi_v = alloc_psi(mem);
    filter_into(psi_v, k_head1, k_head2, true);
    return psi_v;
}

int number_intersection(k_node_t* k_head1, k_node_t* k_head2)
{
    int n = 0;
    for (k_node_t* k = k_head1->next; k != NULL; k = k->next)
        if (has_key_list(k_head2, k->key))
            n++;
    return n;
}

int is_relevant_obj(kw_masks_t* mk, obj_t* obj_v, psi_t* psi_v)
{
    int n = 0;
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (has_key_obj(mk, obj_v, k->key))
            n++;
    return n;
}

psi_t* uncover_keyword(mem_count_t* mem, query_t* q, obj_set_t* obj_set_v)
{
    psi_t* res = alloc_psi(mem);
    /* Front insertion: the result lists the keywords in reverse order. */
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next)
        if (!has_key_obj_set(q->masks, obj_set_v, k->key))
            add_psi_entry(res, k->key);
    return res;
}

bool is_covered_obj_set(kw_masks_t* mk, obj_set_t* obj_set_v, psi_t* psi_v)
{
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (!has_key_obj_set(mk, obj_set_v, k->key))
            return false;
    return true;
}

double findMostInfreqKey(psi_t* psi_v, const key_freq_t* key_freq)
{
    double res = -1;
    double best = INFINITY;
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next) {
        const key_freq_pair_t* it = key_freq_find(key_freq, k->key);
        assert(it != NULL);
        if (it == NULL)
            continue;
        /* Strictly greater: among equal counts the first keyword wins. */
        if (best > it->freq) {
            best = it->freq;
            res = k->key;
        }
    }
    return res;
}

bool is_relevant_obj(obj_t* obj_v, query_t* q)
{
    if (mask_use_query(q))
        return obj_mask(q->masks, obj_v) != 0;
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next)
        if (has_key_obj(NULL, obj_v, k->key))
            return true;
    return false;
}

bool is_covered_obj_set(obj_set_t* obj_set_v, query_t* q) { return is_covered_obj_set(q->masks, obj_set_v, q->psi_v); }

bool query_keywords_known(psi_t* psi_v, const key_freq_t* key_freq, mexo_error_t* err)
{
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next)
        if (key_freq_find(key_freq, k->key) == NULL)
            return error_set(err, ERR_KEYWORD, "Query keyword %g is held by no object of the dataset.", k->key);
    return true;
}
