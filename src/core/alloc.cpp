/*
 * Allocation that charges the counter it is given.  Memory running out is
 * reported as operator new reports it, by std::bad_alloc, which the driver
 * turns into its "Out of memory." error: no allocation here returns null.
 */
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

#include "alloc.h"
#include "data_struct.h"

static const size_t HUGE_PAGE = (size_t)2 << 20;  /* size and alignment of a huge page */
static const size_t HUGE_BLOCK = (size_t)4 << 20; /* blocks from this size on are given huge pages */

[[noreturn]] static void out_of_memory() { throw std::bad_alloc(); }

/* Asks for huge pages (or for none) under the whole huge pages inside a
 * large block not yet touched: filling a block takes one fault per huge
 * page instead of one per small page, but each huge page must first be
 * found whole, by compaction when memory is fragmented.  Advice only: the
 * contents are unchanged. */
static void advise_huge(void* p, size_t bytes, bool huge)
{
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    if (bytes < HUGE_BLOCK)
        return;
    uintptr_t lo = ((uintptr_t)p + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    uintptr_t hi = ((uintptr_t)p + bytes) / HUGE_PAGE * HUGE_PAGE;
    if (hi > lo)
        madvise((void*)lo, hi - lo, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
    (void)p, (void)bytes, (void)huge;
#endif
}

static void* alloc_zeroed_paged(size_t n, size_t size, bool huge)
{
    void* p = calloc(n ? n : 1, size ? size : 1);
    if (p == NULL)
        out_of_memory();
    if (size != 0 && n <= SIZE_MAX / size)
        advise_huge(p, n * size, huge);
    return p;
}

void* alloc_zeroed(size_t n, size_t size) { return alloc_zeroed_paged(n, size, true); }

void* alloc_zeroed_small_pages(size_t n, size_t size) { return alloc_zeroed_paged(n, size, false); }

void* alloc_counted(mem_count_t* mem, size_t n, size_t size, int charge)
{
    void* p = alloc_zeroed(n, size);
    mem_add(mem, charge);
    return p;
}

void* alloc_counted_no_peak(mem_count_t* mem, size_t n, size_t size, int charge)
{
    void* p = alloc_zeroed(n, size);
    mem_add_no_peak(mem, charge);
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
