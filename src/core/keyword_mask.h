/*
 * Per-query keyword masks.  For the keyword list of the query seen last,
 * each object remembers which of its entries it holds (bit i for the i-th
 * entry) and each node the union of its inverted-file words over them, so
 * repeated relevance tests cost a bit test.  The remembered keyword list is
 * compared by content on every use: a new or changed list starts a new
 * generation, which makes every remembered mask stale.
 */
#ifndef KEYWORD_MASK_H
#define KEYWORD_MASK_H

#include <cstdint>

#include "data_struct.h"

#define MASK_KEYS_MAX 64 /* longest keyword list with masks; longer lists are scanned */

/* Makes q's keyword list the current one; false when it is too long for masks. */
bool mask_use_query(const query_t* q);

/* The current list and the lookups the inline tests below read; one record,
 * written by keyword_mask.cpp only. */
typedef struct mask_list {
    unsigned int gen;      /* generation of the current list; 0: none */
    unsigned int last_gen; /* the latest generation handed out; never reused */
    int key_n;             /* entries of the current list */
    double key[MASK_KEYS_MAX]; /* the entries in list order */
    unsigned int pos_gen;  /* the last position lookup: generation, key and answer */
    double pos_key;
    int pos;
} mask_list_t;
extern mask_list_t mask_now;

uint64_t obj_mask_slow(obj_t* obj_v);
int mask_key_pos_slow(double key);

/* Bit i: the object holds the i-th keyword of the current list (after a
 * successful mask_use_query). */
static inline uint64_t obj_mask(obj_t* obj_v)
{
    return obj_v->mask_gen == mask_now.gen ? obj_v->mask : obj_mask_slow(obj_v);
}

/* The current list: its generation (0: none) and its keywords, which the
 * node masks of the index (node_mask_bits, node_relevance.h) read. */
unsigned int mask_generation();
int mask_key_n();
double mask_key(int i);

/* Makes every remembered mask stale; called when the tree changes. */
void mask_forget();

/* Position of key in the current list, or -1 (also when there is none).
 * Callers ask for one keyword many times in a row (an inverted file is made
 * keyword by keyword), so the last answer is kept. */
static inline int mask_key_pos(double key)
{
    if (mask_now.gen != 0 && mask_now.pos_gen == mask_now.gen && mask_now.pos_key == key)
        return mask_now.pos;
    return mask_key_pos_slow(key);
}

#endif
