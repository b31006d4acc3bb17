/*
 * The product of n lists walked one combination at a time, never held as a
 * whole: an odometer with one position per list, list 0 turning slowest
 * and list n - 1 fastest.  Each list is walked forward or backward as its
 * caller sets, so the combinations come in the order of the nested loops
 * they stand for.  The record and its arrays are counted in the counter
 * that its maker and its release name.
 */
#ifndef KORR_PRODUCT_H
#define KORR_PRODUCT_H

#include "mem_count.h"

typedef struct product_iter {
    int n;         /* lists */
    int* len;      /* entries of each list */
    int* backward; /* non-zero: the list is walked from its last entry */
    int* pos;      /* steps taken in each list, 0 .. len - 1 */
} product_iter_t;

product_iter_t* alloc_product_iter(mem_count_t* mem, int n);
void release_product_iter(mem_count_t* mem, product_iter_t* it);

/* Puts the odometer on the first combination; false when a list is empty. */
bool product_first(product_iter_t* it);
/* Moves to the next combination; false after the last one. */
bool product_next(product_iter_t* it);
/* Index, in list order, of list i's entry in the current combination. */
int product_index(const product_iter_t* it, int i);

/* Reverses the n pointers of a. */
void reverse_ptrs(void** a, int n);

#endif
