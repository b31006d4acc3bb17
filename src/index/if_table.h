/*
 * Hash table of one node's inverted file while the tree is being built:
 * keyword id -> word of entry positions.  Open addressing with linear probing
 * over a power-of-two array of 8-byte slots kept at most three quarters full;
 * entries are never removed, and the table's own memory is not counted (the
 * entries are, as the inverted file's, by the code that adds them).
 */
#ifndef IF_TABLE_H
#define IF_TABLE_H

#include <cstddef>
#include <cstdint>

#include "dataset.h"
#include "error.h"

/* Keyword ids a table holds: whole numbers from 0 to IF_KEY_MAX.  A slot
 * stores its key plus one, so that a zero-filled slot is a free one. */
static const uint32_t IF_KEY_MAX = 4294967294u;

typedef struct if_slot {
    uint32_t key_1;      /* keyword + 1; 0 for a free slot */
    unsigned int p_list; /* word of entry positions */
} if_slot_t;

static inline bool if_slot_used(const if_slot_t& s) { return s.key_1 != 0; }
static inline uint32_t if_slot_key(const if_slot_t& s) { return s.key_1 - 1; }

/* An inverted-file entry out of the table, 8 bytes. */
typedef struct IF_entry {
    uint32_t key;      /* keyword */
    unsigned int word; /* word of entry positions */
} IF_entry_t;

/* The keyword key as a table and an entry store it; false when it is no
 * whole number from 0 to IF_KEY_MAX, which none holds. */
static inline bool IF_key_of(double key, uint32_t& k)
{
    if (!(key >= 0 && key <= (double)IF_KEY_MAX))
        return false;
    k = (uint32_t)key;
    return (double)k == key;
}

/* A table lives inside the record that owns it (a node), so that reaching
 * its slots costs no load of a header of its own. */
typedef struct if_table {
    if_slot_t* slot; /* cap slots; null while the table is closed */
    int cap;         /* a power of two */
    int n;           /* entries */
} if_table_t;

static inline bool if_table_is_open(const if_table_t* t) { return t->slot != NULL; }

/* Opens the closed table t, sized for about expect entries; if_table_close
 * frees its slots and leaves it closed. */
void if_table_open(if_table_t* t, int expect);
void if_table_close(if_table_t* t);

/* The slot where key's search begins. */
static inline unsigned if_table_home(const if_table_t* t, uint32_t key)
{
    /* Fibonacci hashing: the top bits of key times 2^32 over the golden ratio. */
    return (unsigned)(((uint64_t)key * 0x9E3779B97F4A7C15ULL) >> 32) & (unsigned)(t->cap - 1);
}

/* Starts loading the slot where key's search begins (a hint, no effect on
 * the table), so that lookups of several keys overlap their memory waits. */
static inline void if_table_prefetch(const if_table_t* t, uint32_t key)
{
    __builtin_prefetch(&t->slot[if_table_home(t, key)]);
}

/* The slot of key, or the free slot where its search ended. */
static inline if_slot_t* if_table_probe(const if_table_t* t, uint32_t key)
{
    unsigned mask = (unsigned)t->cap - 1;
    unsigned i = if_table_home(t, key);
    uint32_t key_1 = key + 1;
    while (t->slot[i].key_1 != 0 && t->slot[i].key_1 != key_1)
        i = (i + 1) & mask;
    return &t->slot[i];
}

/* Doubles the table's slots. */
void if_table_grow(if_table_t* t);

/* The word of key, or null when key has no entry. */
static inline unsigned int* if_table_find(const if_table_t* t, uint32_t key)
{
    if_slot_t* s = if_table_probe(t, key);
    return if_slot_used(*s) ? &s->p_list : NULL;
}

/* The word of key, made zero when key had no entry; added tells which. */
static inline unsigned int* if_table_add(if_table_t* t, uint32_t key, bool* added)
{
    if_slot_t* s = if_table_probe(t, key);
    *added = !if_slot_used(*s);
    if (!*added)
        return &s->p_list;
    if (4 * (t->n + 1) > 3 * t->cap) {
        if_table_grow(t);
        s = if_table_probe(t, key);
    }
    s->key_1 = key + 1;
    s->p_list = 0;
    t->n++;
    return &s->p_list;
}

/* The entries, ascending by key, in the table's own memory cut down to
 * them (n of them; null when none): the caller frees it.  The table is left
 * closed. */
IF_entry_t* if_table_take_sorted(if_table_t* t, int* n);

/* False, err naming the first keyword that no entry can hold, when an
 * object of d has one.  The dataset loader admits no such keyword; data
 * made otherwise is tested with this before a tree is built on it. */
bool IF_keys_storable(const data_t* d, mexo_error_t* err);

#endif
