/*
 * Open-addressing keyword table: a key's search starts at its home slot
 * (if_table.h) and goes on to the next free or matching slot.  Large
 * tables are sorted by radix, others by comparison; keys are distinct, so
 * both give the one ascending order.
 */
#include "if_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <utility>
#include <vector>

#include "alloc.h"

/* Large tables are probed at random: on huge pages their probes miss the
 * address translation cache far less often. */
static if_slot_t* alloc_slots(int cap)
{
    const size_t huge = (size_t)2 << 20;
    size_t bytes = (size_t)cap * sizeof(if_slot_t);
    void* p = NULL;
    if (bytes < huge / 2 || posix_memalign(&p, huge, bytes) != 0)
        return (if_slot_t*)alloc_zeroed((size_t)cap, sizeof(if_slot_t));
    madvise(p, bytes, MADV_HUGEPAGE);
    memset(p, 0, bytes);
    return (if_slot_t*)p;
}

void if_table_open(if_table_t* t, int expect)
{
    t->cap = 8;
    while (3 * t->cap < 4 * expect)
        t->cap *= 2;
    t->slot = alloc_slots(t->cap);
    t->n = 0;
}

void if_table_close(if_table_t* t)
{
    free(t->slot);
    t->slot = NULL;
    t->cap = 0;
    t->n = 0;
}

void if_table_grow(if_table_t* t)
{
    if_slot_t* old = t->slot;
    int old_cap = t->cap;
    t->cap *= 2;
    t->slot = alloc_slots(t->cap);
    for (int i = 0; i < old_cap; i++)
        if (if_slot_used(old[i]))
            *if_table_probe(t, if_slot_key(old[i])) = old[i];
    free(old);
}

/* Least significant digit first, RADIX_BITS a pass, as many passes as the
 * greatest key has digits. */
static const int RADIX_BITS = 11;

static void radix_sort(IF_entry_t* v, size_t n, uint32_t max_key)
{
    const uint32_t digit = (1u << RADIX_BITS) - 1;
    std::vector<IF_entry_t> tmp(n);
    IF_entry_t* from = v;
    IF_entry_t* to = tmp.data();
    for (int shift = 0; shift < 32 && (shift == 0 || (max_key >> shift) != 0); shift += RADIX_BITS) {
        size_t count[(1 << RADIX_BITS) + 1] = {0};
        for (size_t i = 0; i < n; i++)
            count[((from[i].key >> shift) & digit) + 1]++;
        for (uint32_t d = 0; d < digit + 1; d++)
            count[d + 1] += count[d];
        for (size_t i = 0; i < n; i++)
            to[count[(from[i].key >> shift) & digit]++] = from[i];
        std::swap(from, to);
    }
    if (from != v)
        memcpy(v, from, n * sizeof(IF_entry_t));
}

/* Below this many entries sorting by comparison is faster. */
static const size_t RADIX_MIN = 512;

IF_entry_t* if_table_take_sorted(if_table_t* t, int* n)
{
    /* Entries and slots are both two 32-bit words: the used slots move to
     * the front as entries, each written after it was read.  Every slot is
     * written at the front's end, which only a used one advances, so free
     * and used slots take one path (no branch to mispredict on a table
     * about half full); what a free slot leaves there is overwritten or
     * lies past the entries. */
    static_assert(sizeof(IF_entry_t) == sizeof(if_slot_t), "an entry fills a slot");
    const if_slot_t* slot = t->slot;
    char* at = (char*)t->slot;
    size_t used = 0;
    uint32_t max_key = 0;
    for (int i = 0, cap = t->cap; i < cap; i++) {
        uint32_t in_use = if_slot_used(slot[i]) ? 1 : 0;
        IF_entry_t e = {if_slot_key(slot[i]), slot[i].p_list};
        memcpy(at + used * sizeof e, &e, sizeof e);
        uint32_t key = e.key & (0u - in_use); /* 0 for a free slot */
        max_key = key > max_key ? key : max_key;
        used += in_use;
    }
    IF_entry_t* v = (IF_entry_t*)t->slot;
    t->slot = NULL;
    if_table_close(t);
    *n = (int)used;
    if (used == 0) {
        free(v);
        return NULL;
    }
    if (used >= RADIX_MIN)
        radix_sort(v, used, max_key);
    else
        std::sort(v, v + used, [](const IF_entry_t& a, const IF_entry_t& b) { return a.key < b.key; });
    return (IF_entry_t*)realloc_checked(v, used, sizeof(IF_entry_t));
}

bool IF_keys_storable(const data_t* d, mexo_error_t* err)
{
    uint32_t k;
    for (int i = 0; i < d->obj_n; i++)
        for (const k_node_t* kn = d->obj_v[i].k_head->next; kn != NULL; kn = kn->next)
            if (!IF_key_of(kn->key, k))
                return error_set(err, ERR_INPUT, "Keyword %g is not a whole number from 0 to %u.", kn->key, IF_KEY_MAX);
    return true;
}
