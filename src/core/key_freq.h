/*
 * Keyword frequencies: every distinct keyword of a dataset with its number
 * of keyword entries, in ascending keyword id.  They are counted in linear
 * passes, ids below a limit tied to the number of entries in a table and
 * larger ones one per entry, radix sorted at the end, so that neither the
 * memory nor the time depends on how large an id is.
 */
#ifndef KEY_FREQ_H
#define KEY_FREQ_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataset.h"

typedef struct key_freq_pair {
    int key;  /* keyword id */
    int freq; /* keyword entries of the dataset carrying it */
} key_freq_pair_t;

/* The distinct keywords, ascending, each with at least one entry. */
typedef struct key_freq {
    std::vector<key_freq_pair_t> pairs;
} key_freq_t;

/* Entries counted one at a time: ids below table_limit in table, which
 * reaches the largest such id counted; the others kept in large. */
typedef struct key_counter {
    std::vector<int> table;
    size_t table_limit;
    std::vector<uint32_t> large;
} key_counter_t;

/* A counter for at most entries_bound entries (the bound sizes its table,
 * not its correctness). */
void key_counter_init(key_counter_t* c, size_t entries_bound);
/* Makes f from the counts and empties c. */
void key_counter_finish(key_counter_t* c, key_freq_t* f);

static inline void key_counter_add(key_counter_t* c, uint32_t key)
{
    if (key >= c->table_limit) {
        c->large.push_back(key);
        return;
    }
    if (key >= c->table.size()) {
        size_t grown = 2 * c->table.size();
        if (grown > c->table_limit)
            grown = c->table_limit;
        c->table.resize(grown > key ? grown : (size_t)key + 1, 0);
    }
    c->table[key]++;
}

/* The frequencies of the keyword lists of data_v. */
void count_key_freq(const data_t* data_v, key_freq_t* f);
/* The pair of key, or null when no entry carries it. */
const key_freq_pair_t* key_freq_find(const key_freq_t* f, double key);
/* The largest keyword id, 0 without keywords. */
int key_freq_max_key(const key_freq_t* f);

#endif
