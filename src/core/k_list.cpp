/*
 * Keyword lists and the point printer.  A list is a dummy head (key 0)
 * followed by its entries in insertion order.  Every entry created here adds
 * SIZE_K_NODE to the counter given and its release gives it back there;
 * heads are not counted here.
 */
#include <cstdio>
#include <cstdlib>

#include "alloc.h"
#include "k_list.h"

/* Appends: k_node_v must be the last node and moves to the new one. */
void add_keyword_entry(mem_count_t* mem, k_node_t*& k_node_v, double key)
{
    k_node_t* k = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
    k->key = key;
    k_node_v->next = k;
    k_node_v = k;
    mem_add(mem, SIZE_K_NODE);
}

void copy_k_list(mem_count_t* mem, k_node_t* k_head1, k_node_t* k_head2)
{
    k_node_t* tail = k_head1;
    for (k_node_t* k = k_head2->next; k != NULL; k = k->next)
        add_keyword_entry(mem, tail, k->key);
}

void print_k_list(k_node_t* k_head, FILE* o_fp)
{
    for (k_node_t* k = k_head->next; k != NULL; k = k->next)
        fprintf(o_fp, "%.0lf  ", k->key);
    fprintf(o_fp, "\n");
}

/* Frees the head and the entries; each entry gives back SIZE_K_NODE. */
void release_k_list(mem_count_t* mem, k_node_t* k_node_v)
{
    if (k_node_v == NULL)
        return;
    k_node_t* k = k_node_v->next;
    free(k_node_v);
    while (k != NULL) {
        k_node_t* next = k->next;
        free(k);
        mem_sub(mem, SIZE_K_NODE);
        k = next;
    }
}

void print_loc(loc_t* loc_v, FILE* o_fp)
{
    for (int j = 0; j < loc_v->dim; j++)
        fprintf(o_fp, "%0.4lf  ", (double)loc_v->coord[j]);
    fprintf(o_fp, "\n");
}
