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

static if_slot_t* probe(const if_table_t* t, uint32_t key)
{
    unsigned mask = (unsigned)t->cap - 1;
    unsigned i = if_table_home(t, key);
    uint32_t key_1 = key + 1;
    while (t->slot[i].key_1 != 0 && t->slot[i].key_1 != key_1)
        i = (i + 1) & mask;
    return &t->slot[i];
}

static void grow(if_table_t* t)
{
    if_slot_t* old = t->slot;
    int old_cap = t->cap;
    t->cap *= 2;
    t->slot = alloc_slots(t->cap);
    for (int i = 0; i < old_cap; i++)
        if (if_slot_used(old[i]))
            *probe(t, if_slot_key(old[i])) = old[i];
    free(old);
}

unsigned int* if_table_find(const if_table_t* t, uint32_t key)
{
    if_slot_t* s = probe(t, key);
    return if_slot_used(*s) ? &s->p_list : NULL;
}

unsigned int* if_table_add(if_table_t* t, uint32_t key, bool* added)
{
    if_slot_t* s = probe(t, key);
    *added = !if_slot_used(*s);
    if (!*added)
        return &s->p_list;
    if (4 * (t->n + 1) > 3 * t->cap) {
        grow(t);
        s = probe(t, key);
    }
    s->key_1 = key + 1;
    s->p_list = 0;
    t->n++;
    return &s->p_list;
}

/* Least significant digit first, 11 bits a pass, three passes. */
static void radix_sort(IF_entry_t* v, size_t n)
{
    std::vector<IF_entry_t> tmp(n);
    IF_entry_t* from = v;
    IF_entry_t* to = tmp.data();
    for (int shift = 0; shift < 33; shift += 11) {
        size_t count[2049] = {0};
        for (size_t i = 0; i < n; i++)
            count[((from[i].key >> shift) & 2047) + 1]++;
        for (int d = 0; d < 2048; d++)
            count[d + 1] += count[d];
        for (size_t i = 0; i < n; i++)
            to[count[(from[i].key >> shift) & 2047]++] = from[i];
        std::swap(from, to);
    }
    /* Three passes leave the result in tmp. */
    memcpy(v, from, n * sizeof(IF_entry_t));
}

IF_entry_t* if_table_take_sorted(if_table_t* t, int* n)
{
    /* Entries and slots are both two 32-bit words: the used slots move to
     * the front as entries, each written after it was read. */
    static_assert(sizeof(IF_entry_t) == sizeof(if_slot_t), "an entry fills a slot");
    char* at = (char*)t->slot;
    size_t used = 0;
    for (int i = 0; i < t->cap; i++) {
        if (!if_slot_used(t->slot[i]))
            continue;
        IF_entry_t e = {if_slot_key(t->slot[i]), t->slot[i].p_list};
        memcpy(at + used * sizeof e, &e, sizeof e);
        used++;
    }
    IF_entry_t* v = (IF_entry_t*)t->slot;
    t->slot = NULL;
    if_table_close(t);
    *n = (int)used;
    if (used == 0) {
        free(v);
        return NULL;
    }
    if (used >= 4096)
        radix_sort(v, used);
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
