/*
 * Checked, counting allocation.  One call allocates a zeroed block (one
 * byte at least), throws std::bad_alloc when memory runs out (as operator
 * new does; the driver makes it the error "Out of memory.") and charges
 * the block's accounted size, which the caller names, to the counter the
 * caller gives.  Accounted sizes are the fixed figures of data_struct.h,
 * not sizeof().
 */
#ifndef ALLOC_H
#define ALLOC_H

#include <cstddef>

#include "mem_count.h"

/* Counted nowhere: the dataset, points, queries and other records the
 * counters leave out. */
void* alloc_zeroed(size_t n, size_t size);
/* The same in small pages only, for a block written whole at once when
 * the time to find whole huge pages for it would count. */
void* alloc_zeroed_small_pages(size_t n, size_t size);
/* Charged to mem, raising its peak. */
void* alloc_counted(mem_count_t* mem, size_t n, size_t size, int charge);
/* Charged to mem without raising its peak. */
void* alloc_counted_no_peak(mem_count_t* mem, size_t n, size_t size, int charge);
/* p resized to n records of size bytes (the new part not zeroed); counted
 * nowhere. */
void* realloc_checked(void* p, size_t n, size_t size);

#endif
