/*
 * Open-addressing keyword table: the slot of a key is its bit pattern mixed
 * by a 64-bit finaliser, then the next free or matching slot onwards.  A
 * zero key is stored as +0 so that -0 finds it.  Large tables of whole
 * keywords below 2^32 (keyword ids) are sorted by radix, others by
 * comparison; keys are distinct, so both give the one ascending order.
 */
#include "if_table.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "alloc.h"

static unsigned slot_of(double key, int cap)
{
    uint64_t b;
    memcpy(&b, &key, sizeof b);
    b ^= b >> 33;
    b *= 0xff51afd7ed558ccdULL;
    b ^= b >> 33;
    b *= 0xc4ceb9fe1a85ec53ULL;
    b ^= b >> 33;
    return (unsigned)b & (unsigned)(cap - 1);
}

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

if_table_t* if_table_new(int expect)
{
    if_table_t* t = (if_table_t*)alloc_zeroed(1, sizeof(if_table_t));
    t->cap = 8;
    while (3 * t->cap < 4 * expect)
        t->cap *= 2;
    t->slot = alloc_slots(t->cap);
    return t;
}

void if_table_free(if_table_t* t)
{
    if (t == NULL)
        return;
    free(t->slot);
    free(t);
}

static if_slot_t* probe(const if_table_t* t, double key)
{
    unsigned mask = (unsigned)t->cap - 1;
    unsigned i = slot_of(key, t->cap);
    while (t->slot[i].used && t->slot[i].key != key)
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
        if (old[i].used)
            *probe(t, old[i].key) = old[i];
    free(old);
}

void if_table_prefetch(const if_table_t* t, double key)
{
    __builtin_prefetch(&t->slot[slot_of(key == 0 ? 0.0 : key, t->cap)]);
}

unsigned int* if_table_find(if_table_t* t, double key)
{
    if_slot_t* s = probe(t, key == 0 ? 0.0 : key);
    return s->used ? &s->p_list : NULL;
}

unsigned int* if_table_add(if_table_t* t, double key, bool* added)
{
    if (key == 0)
        key = 0.0;
    if_slot_t* s = probe(t, key);
    *added = !s->used;
    if (s->used)
        return &s->p_list;
    if (4 * (t->n + 1) > 3 * t->cap) {
        grow(t);
        s = probe(t, key);
    }
    s->key = key;
    s->p_list = 0;
    s->used = 1;
    t->n++;
    return &s->p_list;
}

/* Least significant digit first, 11 bits a pass, three passes. */
static void radix_sort(std::vector<IF_entry_t>& v)
{
    static std::vector<IF_entry_t> tmp;
    tmp.resize(v.size());
    for (int shift = 0; shift < 33; shift += 11) {
        size_t count[2049] = {0};
        for (const IF_entry_t& e : v)
            count[((e.key >> shift) & 2047) + 1]++;
        for (int d = 0; d < 2048; d++)
            count[d + 1] += count[d];
        for (const IF_entry_t& e : v)
            tmp[count[(e.key >> shift) & 2047]++] = e;
        v.swap(tmp);
    }
}

void if_table_sorted(const if_table_t* t, std::vector<IF_entry_t>& out)
{
    out.clear();
    for (int i = 0; i < t->cap; i++) {
        if (!t->slot[i].used)
            continue;
        uint32_t k;
        bool storable = IF_key_of(t->slot[i].key, k);
        assert(storable);
        if (!storable)
            continue;
        out.push_back(IF_entry_t{k, t->slot[i].p_list});
    }
    if (out.size() >= 4096)
        radix_sort(out);
    else
        std::sort(out.begin(), out.end(), [](const IF_entry_t& a, const IF_entry_t& b) { return a.key < b.key; });
}

bool IF_keys_storable(const data_t* d, mexo_error_t* err)
{
    uint32_t k;
    for (int i = 0; i < d->obj_n; i++)
        for (const k_node_t* kn = d->obj_v[i].k_head->next; kn != NULL; kn = kn->next)
            if (!IF_key_of(kn->key, k))
                return error_set(err, ERR_INPUT, "Keyword %g is not a whole number from 0 to 4294967295.", kn->key);
    return true;
}
