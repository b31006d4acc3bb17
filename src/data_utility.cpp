/*
 * Keyword lists, object and dataset allocation, and the random helpers of
 * query generation.  Keyword lists keep file (insertion) order; every entry
 * created here adds SIZE_K_NODE to stat_v.memory_v, dummy heads add nothing,
 * and releases subtract nothing.
 */
#include <cstdio>
#include <cstdlib>

#include "data_utility.h"

/* A zeroed block of n bytes; running out of memory ends the run. */
static void* alloc_zeroed(size_t n, size_t size)
{
    void* p = calloc(n ? n : 1, size);
    if (p == NULL) {
        fprintf(stderr, "Out of memory.\n");
        exit(1);
    }
    return p;
}

/* Appends: k_node_v must be the last node and moves to the new one. */
void add_keyword_entry(k_node_t*& k_node_v, double key)
{
    k_node_t* k = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
    k->key = key;
    k_node_v->next = k;
    k_node_v = k;
    mem_add(SIZE_K_NODE);
}

void copy_k_list(k_node_t* k_head1, k_node_t* k_head2)
{
    k_node_t* tail = k_head1;
    for (k_node_t* k = k_head2->next; k != NULL; k = k->next)
        add_keyword_entry(tail, k->key);
}

void print_k_list(k_node_t* k_head, FILE* o_fp)
{
    for (k_node_t* k = k_head->next; k != NULL; k = k->next)
        fprintf(o_fp, "%.0lf  ", k->key);
    fprintf(o_fp, "\n");
}

void release_k_list(k_node_t* k_node_v)
{
    while (k_node_v != NULL) {
        k_node_t* next = k_node_v->next;
        free(k_node_v);
        k_node_v = next;
    }
}

void print_loc(loc_t* loc_v, FILE* o_fp)
{
    for (int j = 0; j < loc_v->dim; j++)
        fprintf(o_fp, "%0.4lf  ", (double)loc_v->coord[j]);
    fprintf(o_fp, "\n");
}

data_t* alloc_data(int num)
{
    data_t* d = (data_t*)alloc_zeroed(1, sizeof(data_t));
    d->obj_n = num;
    d->obj_v = (obj_t*)alloc_zeroed(num > 0 ? (size_t)num : 0, sizeof(obj_t));
    return d;
}

void alloc_obj(obj_t* obj_v, int dim)
{
    obj_v->k_head = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
    obj_v->MBR = (range*)alloc_zeroed(dim > 0 ? (size_t)dim : 0, sizeof(range));
}

void release_data(data_t* data_v)
{
    for (int i = 0; i < data_v->obj_n; i++) {
        free(data_v->obj_v[i].MBR);
        release_k_list(data_v->obj_v[i].k_head);
    }
    free(data_v->obj_v);
    free(data_v);
}

/* min == max returns min without consuming a random number. */
int rand_i(int min, int max)
{
    if (min > max)
        return 0;
    if (min == max)
        return min;
    return min + rand() % (max - min + 1);
}

/* r = rand() / 2^31 in float arithmetic (RAND_MAX rounds to 2^31 as a
 * float), so r lies in [0, 1]. */
float rand_f(float min_v, float max_v)
{
    if (min_v > max_v)
        return 0;
    float r = (float)rand() / 2147483648.0f;
    return (max_v - min_v) * r + min_v;
}

bool is_old(int* rand_v, int cur, int var)
{
    for (int i = 0; i < cur; i++)
        if (rand_v[i] == var)
            return true;
    return false;
}
