/*
 * Tree blocks cut from anonymous mappings of CHUNK bytes, each aligned to a
 * huge page, the first backed by huge pages.  The bytes up to
 * `present` of the current mapping have been made present (in stretches of
 * STRETCH bytes, one call each); blocks above a CHUNK / 8 and blocks asked
 * for when no mapping can be made come from malloc instead.  Every mapping
 * is kept until the count of live blocks cut from mappings falls to 0.
 */
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <vector>

#include "alloc.h"
#include "tree_blocks.h"

static const size_t CHUNK = (size_t)64 << 20;  /* bytes of one mapping */
static const size_t STRETCH = (size_t)2 << 20; /* bytes made present at once */
static const size_t HUGE = (size_t)2 << 20;    /* size and alignment of a huge page */
static const size_t ALIGN = 16;                /* alignment of every block */

typedef struct block_maps {
    std::vector<char*> map; /* every mapping, CHUNK bytes each */
    char* at;               /* next free byte of the last mapping; null when none */
    char* end;              /* end of the last mapping */
    char* present;          /* end of its part made present */
    long live;              /* blocks cut from the mappings and not freed */
} block_maps_t;

static block_maps_t maps = {std::vector<char*>(), NULL, NULL, NULL, 0};

/* A mapping of CHUNK bytes starting on a HUGE boundary.  The first one is
 * asked to be backed by huge pages: a tree of up to CHUNK bytes is then made
 * present with one fault per HUGE bytes instead of per small page.  Later
 * ones are not: assembling hundreds of huge pages made reading a large tree
 * slower than small pages do. */
static char* map_chunk()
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
    if (maps.map.empty())
        madvise(start, CHUNK, MADV_HUGEPAGE);
#endif
    return start;
}

static bool new_map()
{
    char* p = map_chunk();
    if (p == NULL)
        return false;
    maps.map.push_back(p);
    maps.at = maps.present = p;
    maps.end = p + CHUNK;
    return true;
}

/* Makes the pages up to at least upto present in one call per stretch; a
 * kernel without the call leaves them to fault in one by one. */
static void make_present(char* upto)
{
    while (maps.present < upto) {
        size_t n = (size_t)(maps.end - maps.present) < STRETCH ? (size_t)(maps.end - maps.present) : STRETCH;
#ifdef MADV_POPULATE_WRITE
        madvise(maps.present, n, MADV_POPULATE_WRITE);
#endif
        maps.present += n;
    }
}

void* tree_block_alloc(size_t bytes)
{
    size_t need = (bytes + ALIGN - 1) / ALIGN * ALIGN;
    if (need == 0)
        need = ALIGN;
    if (need > CHUNK / 8)
        return alloc_zeroed(1, bytes);
    if ((maps.at == NULL || (size_t)(maps.end - maps.at) < need) && !new_map())
        return alloc_zeroed(1, bytes);
    char* p = maps.at;
    maps.at += need;
    make_present(maps.at);
    maps.live++;
    return p;
}

static bool from_maps(const void* p)
{
    for (char* m : maps.map)
        if ((uintptr_t)p >= (uintptr_t)m && (uintptr_t)p < (uintptr_t)m + CHUNK)
            return true;
    return false;
}

void tree_block_free(void* p)
{
    if (!from_maps(p)) {
        free(p);
        return;
    }
    if (--maps.live > 0)
        return;
    for (char* m : maps.map)
        munmap(m, CHUNK);
    maps.map.clear();
    maps.at = maps.end = maps.present = NULL;
}
