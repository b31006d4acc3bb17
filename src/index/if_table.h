/*
 * Hash table of one node's inverted file while the tree is being built:
 * keyword -> word of entry positions.  Open addressing with linear probing
 * over a power-of-two array kept at most three quarters full; entries are never
 * removed, and the table's own memory is not counted (the entries are, as
 * the inverted file's, by the code that adds them).
 */
#ifndef IF_TABLE_H
#define IF_TABLE_H

#include <cstdint>
#include <vector>

#include "dataset.h"
#include "error.h"

typedef struct if_slot {
    double key;          /* keyword */
    unsigned int p_list; /* word of entry positions */
    int used;            /* 1 when the slot holds an entry */
} if_slot_t;

/* An inverted-file entry out of the table.  Keyword ids are whole numbers
 * below 2^32 (the dataset loader admits 0 to INT_MAX - 1), so the key takes
 * 32 bits and an entry 8 bytes. */
typedef struct IF_entry {
    uint32_t key;      /* keyword */
    unsigned int word; /* word of entry positions */
} IF_entry_t;

/* The keyword key as an entry stores it; false when it is no whole number
 * below 2^32, which no entry holds. */
static inline bool IF_key_of(double key, uint32_t& k)
{
    if (!(key >= 0 && key < 4294967296.0))
        return false;
    k = (uint32_t)key;
    return (double)k == key;
}

typedef struct if_table {
    if_slot_t* slot; /* cap slots */
    int cap;         /* a power of two */
    int n;           /* entries */
} if_table_t;

/* A table sized for about expect entries; released with if_table_free. */
if_table_t* if_table_new(int expect);
void if_table_free(if_table_t* t);

/* Starts loading the slot where key's search begins (a hint, no effect on
 * the table), so that lookups of several keys overlap their memory waits. */
void if_table_prefetch(const if_table_t* t, double key);

/* The word of key, or null when key has no entry. */
unsigned int* if_table_find(if_table_t* t, double key);

/* The word of key, made zero when key had no entry; added tells which. */
unsigned int* if_table_add(if_table_t* t, double key, bool* added);

/* The entries, ascending by key, into out.  Every key must be one that
 * IF_key_of takes (the build's data passed IF_keys_storable); debug builds
 * assert it, and a release build leaves any other out. */
void if_table_sorted(const if_table_t* t, std::vector<IF_entry_t>& out);

/* False, err naming the first keyword that no entry can hold, when an
 * object of d has one.  The dataset loader admits no such keyword; data
 * made otherwise is tested with this before a tree is built on it. */
bool IF_keys_storable(const data_t* d, mexo_error_t* err);

#endif
