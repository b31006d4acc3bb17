/*
 * Odometer over a product of lists.  The positions count steps, not
 * indices, so a backward list maps step s to index len - 1 - s; the record
 * counts a fixed size for itself and for each list's three array entries.
 */
#include <cstdlib>

#include "alloc.h"
#include "data_struct.h"
#include "korr_product.h"

#define SIZE_PRODUCT_ITER 32 /* the odometer's header */
#define SIZE_PRODUCT_LIST 12 /* a list's length, direction and position */

static int product_iter_mem(int n) { return SIZE_PRODUCT_ITER + n * SIZE_PRODUCT_LIST; }

product_iter_t* alloc_product_iter(mem_count_t* mem, int n)
{
    product_iter_t* it = (product_iter_t*)alloc_zeroed(1, sizeof(product_iter_t));
    it->n = n;
    it->len = (int*)alloc_zeroed(n, sizeof(int));
    it->backward = (int*)alloc_zeroed(n, sizeof(int));
    it->pos = (int*)alloc_counted(mem, n, sizeof(int), product_iter_mem(n));
    return it;
}

void release_product_iter(mem_count_t* mem, product_iter_t* it)
{
    mem_sub(mem, product_iter_mem(it->n));
    free(it->len);
    free(it->backward);
    free(it->pos);
    free(it);
}

bool product_first(product_iter_t* it)
{
    for (int i = 0; i < it->n; i++) {
        if (it->len[i] == 0)
            return false;
        it->pos[i] = 0;
    }
    return it->n > 0;
}

bool product_next(product_iter_t* it)
{
    for (int i = it->n - 1; i >= 0; i--) {
        if (++it->pos[i] < it->len[i])
            return true;
        it->pos[i] = 0;
    }
    return false;
}

int product_index(const product_iter_t* it, int i)
{
    return it->backward[i] ? it->len[i] - 1 - it->pos[i] : it->pos[i];
}

void reverse_ptrs(void** a, int n)
{
    for (int i = 0, j = n - 1; i < j; i++, j--) {
        void* t = a[i];
        a[i] = a[j];
        a[j] = t;
    }
}
