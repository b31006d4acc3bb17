/*
 * Allocation that stops the run when memory runs out.
 */
#include <cstdio>
#include <cstdlib>

#include "alloc.h"

void* alloc_zeroed(size_t n, size_t size)
{
    void* p = calloc(n ? n : 1, size);
    if (p == NULL) {
        fprintf(stderr, "Out of memory.\n");
        exit(1);
    }
    return p;
}
