/*
 * Tree blocks cut from anonymous mappings of CHUNK bytes, each aligned to a
 * huge page, a tree's first one backed by huge pages.  Every mapping and
 * every malloc'ed block starts with the link that chains it into its
 * tree's list.  The bytes up to `present` of the newest mapping have been
 * made present (in stretches of STRETCH bytes, one call each); blocks above
 * a CHUNK / 8 and blocks asked for when no mapping can be made come from
 * malloc instead.
 */
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

#include "alloc.h"
#include "tree_blocks.h"

static const size_t CHUNK = (size_t)64 << 20;  /* bytes of one mapping */
static const size_t STRETCH = (size_t)2 << 20; /* bytes made present at once */
static const size_t HUGE = (size_t)2 << 20;    /* size and alignment of a huge page */
static const size_t ALIGN = 16;                /* alignment of every block, and the bytes of a link */

typedef struct block_link {
    struct block_link* next;
} block_link_t;

/* A mapping of CHUNK bytes starting on a HUGE boundary.  A tree's first
 * one is asked to be backed by huge pages: a tree of up to CHUNK bytes is
 * then made present with one fault per HUGE bytes instead of per small
 * page.  Later ones are not: assembling hundreds of huge pages made reading
 * a large tree slower than small pages do. */
static char* map_chunk(bool first)
{
    void* p = mmap(NULL, CHUNK + HUGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return NULL;
    char* start = (char*)(((uintptr_t)p + HUGE - 1) / HUGE * HUGE);
    if (start > (char*)p)
        munmap(p, (size_t)(start - (char*)p));
    if (start + CHUNK < (char*)p + CHUNK + HUGE)
        munmap(start + CHUNK, (size_t)((char*)p + CHUNK + HUGE - (start + CHUNK)));
#ifdef MADV_HUGEPAGE
    if (first)
        madvise(start, CHUNK, MADV_HUGEPAGE);
#else
    (void)first;
#endif
    return start;
}

/* Makes the pages up to at least upto present in one call per stretch; a
 * kernel without the call leaves them to fault in one by one. */
static void make_present(tree_blocks_t* b, char* upto)
{
    while (b->present < upto) {
        size_t n = (size_t)(b->end - b->present) < STRETCH ? (size_t)(b->end - b->present) : STRETCH;
#ifdef MADV_POPULATE_WRITE
        madvise(b->present, n, MADV_POPULATE_WRITE);
#endif
        b->present += n;
    }
}

static bool new_map(tree_blocks_t* b)
{
    char* p = map_chunk(b->maps == NULL);
    if (p == NULL)
        return false;
    block_link_t* link = (block_link_t*)p;
    b->present = p;
    b->end = p + CHUNK;
    make_present(b, p + ALIGN);
    link->next = b->maps;
    b->maps = link;
    b->at = p + ALIGN;
    return true;
}

static void* alloc_alone(tree_blocks_t* b, size_t bytes)
{
    block_link_t* link = (block_link_t*)alloc_zeroed(1, ALIGN + bytes);
    link->next = b->alone;
    b->alone = link;
    return (char*)link + ALIGN;
}

void* tree_block_alloc(tree_blocks_t* b, size_t bytes)
{
    size_t need = (bytes + ALIGN - 1) / ALIGN * ALIGN;
    if (need == 0)
        need = ALIGN;
    if (need > CHUNK / 8)
        return alloc_alone(b, bytes);
    if ((b->at == NULL || (size_t)(b->end - b->at) < need) && !new_map(b))
        return alloc_alone(b, bytes);
    char* p = b->at;
    b->at += need;
    make_present(b, b->at);
    return p;
}

void release_tree_blocks(tree_blocks_t* b)
{
    for (block_link_t* m = b->maps; m != NULL;) {
        block_link_t* next = m->next;
        munmap(m, CHUNK);
        m = next;
    }
    for (block_link_t* a = b->alone; a != NULL;) {
        block_link_t* next = a->next;
        free(a);
        a = next;
    }
    *b = tree_blocks_t{NULL, NULL, NULL, NULL, NULL};
}
