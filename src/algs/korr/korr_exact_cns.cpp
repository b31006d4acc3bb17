/*
 * Node sets, lists of node sets and lists of lists.  Every record starts
 * with a zeroed dummy head; adding links right after it, so lists built by
 * adding run in reverse order of insertion.  A set accounts 24 for itself
 * and 16 per node_list entry (its head included), a list 24, a list set 16.
 */
#include <cstdlib>

#include "alloc.h"
#include "geometry.h"
#include "korr_exact_cns.h"
#include "node_relevance.h"

cns_t* alloc_cns(mem_count_t* mem)
{
    cns_t* cns_v = (cns_t*)alloc_zeroed(1, sizeof(cns_t));
    cns_v->mem = mem;
    cns_v->list_head = (node_list_t*)alloc_counted(mem, 1, sizeof(node_list_t), SIZE_CNS + SIZE_NODE_LIST);
    return cns_v;
}

/* Front insertion: a set lists its nodes in reverse order of adding. */
void add_cns_entry(cns_t* cns_v, node_t* node_v)
{
    node_list_t* entry = (node_list_t*)alloc_zeroed(1, sizeof(node_list_t));
    entry->node_v = node_v;
    entry->next = cns_v->list_head->next;
    cns_v->list_head->next = entry;
    cns_v->node_n++;
    mem_add(cns_v->mem, SIZE_NODE_LIST);
}

void append_cns(cns_t* cns_v1, cns_t* cns_v2)
{
    for (node_list_t* it = cns_v2->list_head->next; it != NULL; it = it->next)
        add_cns_entry(cns_v1, it->node_v);
}

/* The copy lists the nodes in reverse order. */
cns_t* copy_cns(mem_count_t* mem, cns_t* cns_v)
{
    cns_t* copy = alloc_cns(mem);
    append_cns(copy, cns_v);
    return copy;
}

static bool has_node_cns(cns_t* cns_v, node_t* node_v)
{
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next)
        if (it->node_v == node_v)
            return true;
    return false;
}

bool has_same_content_cns(cns_t* cns_v1, cns_t* cns_v2)
{
    if (cns_v1->node_n != cns_v2->node_n)
        return false;
    for (node_list_t* it = cns_v1->list_head->next; it != NULL; it = it->next)
        if (!has_node_cns(cns_v2, it->node_v))
            return false;
    return true;
}

void release_cns(cns_t* cns_v)
{
    node_list_t* it = cns_v->list_head;
    while (it != NULL) {
        node_list_t* next = it->next;
        free(it);
        it = next;
    }
    mem_sub(cns_v->mem, SIZE_CNS + SIZE_NODE_LIST * (cns_v->node_n + 1));
    free(cns_v);
}

cns_list_t* alloc_cns_list(mem_count_t* mem)
{
    cns_list_t* cns_list_v = (cns_list_t*)alloc_counted(mem, 1, sizeof(cns_list_t), SIZE_CNS_LIST);
    cns_list_v->mem = mem;
    cns_list_v->head = alloc_cns(mem);
    return cns_list_v;
}

/* Front insertion: a list holds its sets in reverse order of adding. */
void add_cns_list_entry(cns_list_t* cns_list_v, cns_t* cns_v)
{
    cns_v->next = cns_list_v->head->next;
    cns_list_v->head->next = cns_v;
    cns_list_v->cns_n++;
}

bool is_existing_cns(cns_list_t* cns_list_v, cns_t* cns_v)
{
    for (cns_t* it = cns_list_v->head->next; it != NULL; it = it->next)
        if (has_same_content_cns(it, cns_v))
            return true;
    return false;
}

void release_cns_list(cns_list_t* cns_list_v)
{
    cns_t* it = cns_list_v->head;
    while (it != NULL) {
        cns_t* next = it->next;
        release_cns(it);
        it = next;
    }
    mem_sub(cns_list_v->mem, SIZE_CNS_LIST);
    free(cns_list_v);
}

cns_list_set_t* alloc_cns_list_set(mem_count_t* mem)
{
    cns_list_set_t* cns_list_set_v =
        (cns_list_set_t*)alloc_counted(mem, 1, sizeof(cns_list_set_t), SIZE_CNS_LIST_SET);
    cns_list_set_v->mem = mem;
    cns_list_set_v->head = alloc_cns_list(mem);
    return cns_list_set_v;
}

void release_cns_list_set(cns_list_set_t* cns_list_set_v)
{
    cns_list_t* it = cns_list_set_v->head;
    while (it != NULL) {
        cns_list_t* next = it->next;
        release_cns_list(it);
        it = next;
    }
    mem_sub(cns_list_set_v->mem, SIZE_CNS_LIST_SET);
    free(cns_list_set_v);
}

bool is_covered_cns(cns_t* cns_v, query_t* q)
{
    for (k_node_t* key = q->psi_v->k_head->next; key != NULL; key = key->next) {
        bool held = false;
        for (node_list_t* it = cns_v->list_head->next; it != NULL && !held; it = it->next)
            held = has_key_node(it->node_v, key->key) != 0;
        if (!held)
            return false;
    }
    return true;
}
