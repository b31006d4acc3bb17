/*
 * Allocation that cannot fail silently: running out of memory reports
 * "Out of memory." on standard error and ends the run with status 1.
 */
#ifndef ALLOC_H
#define ALLOC_H

#include <cstddef>

/* A zeroed block of n records of size bytes (one byte at least). */
void* alloc_zeroed(size_t n, size_t size);

#endif
