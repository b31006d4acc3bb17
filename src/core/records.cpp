/*
 * Points, keyword sets, queries, disks and object sets.  Counted amounts:
 * a keyword-set header with its dummy head 40 (peak untouched), a keyword-set
 * entry 24, an object-set header with its dummy entry 88, an entry 72, a
 * disk 16; every release subtracts what its record holds, and no release
 * lowers the peak.
 */
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "k_list.h"
#include "records.h"

loc_t* alloc_loc(int dim)
{
    loc_t* loc_v = (loc_t*)alloc_zeroed(1, sizeof(loc_t));
    loc_v->dim = dim;
    loc_v->coord = (float*)alloc_zeroed(dim > 0 ? (size_t)dim : 1, sizeof(float));
    return loc_v;
}

loc_t* get_obj_loc(obj_t* obj_v, int dim)
{
    loc_t* loc_v = alloc_loc(dim);
    for (int i = 0; i < dim; i++)
        loc_v->coord[i] = obj_v->MBR[i].min;
    return loc_v;
}

loc_t* copy_loc(loc_t* loc_v)
{
    loc_t* c = alloc_loc(loc_v->dim);
    memcpy(c->coord, loc_v->coord, (size_t)loc_v->dim * sizeof(float));
    return c;
}

void release_loc(loc_t* loc_v)
{
    free(loc_v->coord);
    free(loc_v);
}

psi_t* alloc_psi(mem_count_t* mem)
{
    psi_t* psi_v = (psi_t*)alloc_zeroed(1, sizeof(psi_t));
    psi_v->key_n = 0;
    psi_v->mem = mem;
    psi_v->k_head = (k_node_t*)alloc_counted_no_peak(mem, 1, sizeof(k_node_t), SIZE_PSI + SIZE_K_NODE);
    return psi_v;
}

/* Front insertion: the list runs in reverse order of insertion. */
void add_psi_entry(psi_t* psi_v, double key)
{
    k_node_t* k = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
    k->key = key;
    k->next = psi_v->k_head->next;
    psi_v->k_head->next = k;
    psi_v->key_n++;
    mem_add(psi_v->mem, SIZE_K_NODE);
}

/* The header and the dummy head here, the entries by release_k_list: what
 * the set holds, whatever key_n says. */
void release_psi(psi_t* psi_v)
{
    mem_sub(psi_v->mem, SIZE_PSI + SIZE_K_NODE);
    release_k_list(psi_v->mem, psi_v->k_head);
    free(psi_v);
}

query_t* alloc_query()
{
    query_t* q = (query_t*)alloc_zeroed(1, sizeof(query_t));
    q->loc_v = NULL;
    q->psi_v = NULL;
    return q;
}

void release_query(query_t* q)
{
    release_loc(q->loc_v);
    release_psi(q->psi_v);
    free(q);
}

disk_t* alloc_disk(mem_count_t* mem, int dim)
{
    disk_t* disk_v = (disk_t*)alloc_zeroed(1, sizeof(disk_t));
    disk_v->center = alloc_loc(dim);
    disk_v->radius = 0;
    disk_v->mem = mem;
    mem_add(mem, SIZE_DISK);
    return disk_v;
}

void set_disk(disk_t* disk_v, loc_t* loc_v, double radius)
{
    disk_v->radius = radius;
    memcpy(disk_v->center->coord, loc_v->coord, (size_t)loc_v->dim * sizeof(float));
}

disk_t* const_disk(mem_count_t* mem, loc_t* loc_v, double radius)
{
    disk_t* disk_v = alloc_disk(mem, loc_v->dim);
    memcpy(disk_v->center->coord, loc_v->coord, (size_t)loc_v->dim * sizeof(float));
    disk_v->radius = radius;
    return disk_v;
}

/* The disk of the given radius centred at obj_v's point. */
disk_t* disk_around_obj(mem_count_t* mem, obj_t* obj_v, double radius, int dim)
{
    loc_t* loc_v = get_obj_loc(obj_v, dim);
    disk_t* disk_v = const_disk(mem, loc_v, radius);
    release_loc(loc_v);
    return disk_v;
}

void release_disk(disk_t* disk_v)
{
    if (disk_v == NULL)
        return;
    release_loc(disk_v->center);
    mem_sub(disk_v->mem, SIZE_DISK);
    free(disk_v);
}

/* A zeroed entry for obj_v; the caller links and counts it. */
static obj_node_t* new_obj_node(obj_t* obj_v)
{
    obj_node_t* e = (obj_node_t*)alloc_zeroed(1, sizeof(obj_node_t));
    e->obj_v = obj_v;
    return e;
}

obj_set_t* alloc_obj_set(mem_count_t* mem)
{
    obj_set_t* obj_set_v = (obj_set_t*)alloc_zeroed(1, sizeof(obj_set_t));
    obj_set_v->obj_n = 0;
    obj_set_v->head = new_obj_node(NULL);
    obj_set_v->mem = mem;
    mem_add(mem, SIZE_OBJ_SET + SIZE_OBJ_NODE);
    return obj_set_v;
}

/* Front insertion: the set lists objects in reverse order of insertion. */
void add_obj_set_entry(obj_t* obj_v, obj_set_t* obj_set_v)
{
    obj_node_t* e = new_obj_node(obj_v);
    e->next = obj_set_v->head->next;
    obj_set_v->head->next = e;
    obj_set_v->obj_n++;
    mem_add(obj_set_v->mem, SIZE_OBJ_NODE);
}

void add_obj_set_entry_sorted(obj_t* obj_v, obj_set_t* obj_set_v, double dist)
{
    obj_node_t* e = new_obj_node(obj_v);
    e->dist = dist;
    obj_node_t* prev = obj_set_v->head;
    /* <= keeps the order stable: a new entry goes after all equal distances. */
    while (prev->next != NULL && prev->next->dist <= dist)
        prev = prev->next;
    e->next = prev->next;
    prev->next = e;
    obj_set_v->obj_n++;
    mem_add(obj_set_v->mem, SIZE_OBJ_NODE);
}

void remove_obj_set_entry_after(obj_set_t* obj_set_v, obj_node_t* prev)
{
    obj_node_t* e = prev->next;
    prev->next = e->next;
    free(e);
    obj_set_v->obj_n--;
    mem_sub(obj_set_v->mem, SIZE_OBJ_NODE);
}

void remove_obj_set_entry(obj_set_t* obj_set_v) { remove_obj_set_entry_after(obj_set_v, obj_set_v->head); }

obj_set_t* copy_obj_set(mem_count_t* mem, obj_set_t* obj_set_v)
{
    obj_set_t* c = alloc_obj_set(mem);
    obj_node_t* tail = c->head;
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next) {
        tail->next = new_obj_node(e->obj_v);
        tail = tail->next;
    }
    c->obj_n = obj_set_v->obj_n;
    mem_add(mem, SIZE_OBJ_NODE * c->obj_n);
    return c;
}

static bool has_obj(obj_set_t* obj_set_v, obj_t* obj_v)
{
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next)
        if (e->obj_v == obj_v)
            return true;
    return false;
}

bool has_same_content_obj_set(obj_set_t* obj_set_v1, obj_set_t* obj_set_v2)
{
    if (obj_set_v1->obj_n != obj_set_v2->obj_n)
        return false;
    for (obj_node_t* e = obj_set_v1->head->next; e != NULL; e = e->next)
        if (!has_obj(obj_set_v2, e->obj_v))
            return false;
    return true;
}

/* Identity is the object pointer; the first occurrence stays. */
void remove_identical_obj(obj_set_t* obj_set_v)
{
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next) {
        obj_node_t* prev = e;
        while (prev->next != NULL) {
            if (prev->next->obj_v == e->obj_v)
                remove_obj_set_entry_after(obj_set_v, prev);
            else
                prev = prev->next;
        }
    }
}

void print_obj_set(obj_set_t* obj_set_v, FILE* o_fp)
{
    if (obj_set_v == NULL)
        return;
    fprintf(o_fp, "\n%i\n", obj_set_v->obj_n);
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next) {
        fprintf(o_fp, "%i:\t", e->obj_v->id);
        print_k_list(e->obj_v->k_head, o_fp);
    }
    fprintf(o_fp, "\n");
}

void release_obj_set(obj_set_t* obj_set_v)
{
    if (obj_set_v == NULL)
        return;
    mem_sub(obj_set_v->mem, (obj_set_v->obj_n + 1) * SIZE_OBJ_NODE + SIZE_OBJ_SET);
    obj_node_t* e = obj_set_v->head;
    while (e != NULL) {
        obj_node_t* next = e->next;
        free(e);
        e = next;
    }
    free(obj_set_v);
}

/* Takes ownership of S: installs it with its cost as the best answer when
 * strictly cheaper than curCost (releasing the old best), else releases it.
 * Strict: a set at exactly curCost leaves the earlier one in place. */
void keep_cheaper_obj_set(obj_set_t* S, double cost, obj_set_t*& curSet, double& curCost)
{
    if (cost < curCost) {
        release_obj_set(curSet);
        curSet = S;
        curCost = cost;
    } else {
        release_obj_set(S);
    }
}
