/*
 * The dataset record and its objects: allocation and release.  The dataset
 * owns its array of objects, each owning its rectangle and keyword list;
 * only the keyword entries are counted, in the dataset's counter.
 */
#include <cstdlib>

#include "alloc.h"
#include "dataset.h"
#include "k_list.h"

data_t* alloc_data(mem_count_t* mem, int num)
{
    data_t* d = (data_t*)alloc_zeroed(1, sizeof(data_t));
    d->mem = mem;
    d->obj_n = num;
    d->obj_v = (obj_t*)alloc_zeroed(num > 0 ? (size_t)num : 0, sizeof(obj_t));
    for (int i = 0; i < num; i++)
        d->obj_v[i].seq = i;
    return d;
}

void alloc_obj(obj_t* obj_v, int dim)
{
    obj_v->k_head = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
    obj_v->MBR = (range*)alloc_zeroed(dim > 0 ? (size_t)dim : 0, sizeof(range));
}

/* Keyword entries are given back as release_k_list gives them back. */
void release_data(data_t* data_v)
{
    for (int i = 0; data_v->key_block == NULL && i < data_v->obj_n; i++) {
        free(data_v->obj_v[i].MBR);
        release_k_list(data_v->mem, data_v->obj_v[i].k_head);
    }
    if (data_v->key_block != NULL)
        mem_sub_n(data_v->mem, SIZE_K_NODE, data_v->key_n);
    free(data_v->MBR_block);
    free(data_v->key_block);
    free(data_v->obj_v);
    free(data_v);
}
