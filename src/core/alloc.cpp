/*
 * Allocation that stops the run when memory runs out, and charges the
 * counters of stat_v.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "alloc.h"
#include "data_struct.h"

static void out_of_memory()
{
    fprintf(stderr, "Out of memory.\n");
    exit(1);
}

void* alloc_zeroed(size_t n, size_t size)
{
    void* p = calloc(n ? n : 1, size ? size : 1);
    if (p == NULL)
        out_of_memory();
    return p;
}

void* alloc_counted(size_t n, size_t size, int charge)
{
    void* p = alloc_zeroed(n, size);
    mem_add(charge);
    return p;
}

void* alloc_counted_no_peak(size_t n, size_t size, int charge)
{
    void* p = alloc_zeroed(n, size);
    mem_add_no_peak(charge);
    return p;
}

void* alloc_tree(size_t n, size_t size, int charge)
{
    void* p = alloc_zeroed(n, size);
    tree_mem_add(charge);
    return p;
}

void* realloc_checked(void* p, size_t n, size_t size)
{
    if (size != 0 && n > SIZE_MAX / size)
        out_of_memory();
    void* q = realloc(p, (n ? n : 1) * (size ? size : 1));
    if (q == NULL)
        out_of_memory();
    return q;
}
