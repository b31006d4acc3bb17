/*
 * Per-query keyword masks.  For the keyword list seen last, a mask record
 * remembers for each object which of the list's entries it holds (bit i for
 * the i-th entry) and for each node the union of its inverted-file words over
 * them, so repeated relevance tests cost a bit test.  Entries are found by
 * the object's and the node's number and each carries its own generation: a
 * new or changed list starts a new generation, which makes every entry stale
 * at once.  The record belongs to whoever runs the queries (never to the
 * index), so two searches with records of their own share no cache.
 */
#ifndef KEYWORD_MASK_H
#define KEYWORD_MASK_H

#include <cassert>
#include <cstdint>

#include "data_struct.h"

#define MASK_KEYS_MAX 64 /* longest keyword list with masks; longer lists are scanned */

/* An object's entry: the list's keywords it holds, for generation gen. */
typedef struct mask_obj {
    uint64_t mask;    /* bit i: the object holds the list's keyword i */
    unsigned int gen; /* generation of mask; 0: none */
} mask_obj_t;

/* A node's entry: its words for the list of gen, and the number of
 * relevant objects below it for the list of rel_gen (range_kept.h). */
typedef struct mask_node {
    uint64_t keys;        /* bit i: the list's keyword i has a non-zero word here */
    unsigned int bits;    /* entries leading to a keyword of the list */
    unsigned int gen;     /* generation of bits and keys; 0: none */
    long rel_n;           /* relevant objects below */
    unsigned int rel_gen; /* generation of rel_n; 0: none */
} mask_node_t;

/* The current list, the last position lookup and the entries of the tree
 * the masks describe.  The entry arrays are allocated zeroed (so stale) on
 * first use and grow with the tree; they are not counted in any memory counter. */
typedef struct kw_masks {
    unsigned int gen;      /* generation of the current list; 0: none */
    unsigned int last_gen; /* the latest generation handed out; never reused */
    int key_n;             /* entries of the current list */
    double key[MASK_KEYS_MAX]; /* the entries in list order */
    unsigned int pos_gen;  /* the last position lookup: generation, key and answer */
    double pos_key;
    int pos;
    const void* tree;         /* the tree the entries describe; null: none yet */
    unsigned int tree_change; /* that tree's change count when they were made */
    int obj_cap;              /* entries of obj */
    mask_obj_t* obj;          /* by object number */
    int node_cap;             /* entries of node */
    mask_node_t* node;        /* by node number */
} kw_masks_t;

/* A record with no list and no entries. */
void masks_init(kw_masks_t* mk);
/* Gives back the entry arrays; the record is as after masks_init. */
void masks_release(kw_masks_t* mk);

/* Makes the entries describe tree (its identity and change count): any
 * other tree, or the same one changed since, makes every entry stale.  The
 * arrays then hold obj_n objects and node_n nodes.  A tree released and
 * another made at its address cannot be told apart, so whoever releases
 * the tree releases (or forgets) the records that served it. */
void masks_serve(kw_masks_t* mk, const void* tree, unsigned int tree_change, int obj_n, int node_n);

/* Touches every page of the entry arrays once the tree is there, so that
 * no search pays for a page's first touch (on a large tree the first
 * queries would otherwise fault in pages by the hundred). */
void masks_populate(kw_masks_t* mk);

/* Makes q's keyword list the current one of q->masks; false when q has no
 * mask record or its list is too long for masks. */
bool mask_use_query(const query_t* q);

uint64_t obj_mask_slow(kw_masks_t* mk, obj_t* obj_v);
int mask_key_pos_slow(kw_masks_t* mk, double key);

/* Bit i: the object holds the i-th keyword of mk's current list (after a
 * successful mask_use_query).  An object outside every tree (seq -1, such
 * as a query location made an object) has no entry and is scanned. */
static inline uint64_t obj_mask(kw_masks_t* mk, obj_t* obj_v)
{
    assert(obj_v->seq < mk->obj_cap);
    if (__builtin_expect(obj_v->seq < 0, 0))
        return obj_mask_slow(mk, obj_v);
    const mask_obj_t* e = &mk->obj[obj_v->seq];
    return e->gen == mk->gen ? e->mask : obj_mask_slow(mk, obj_v);
}

/* The current list: its generation (0: none) and its keywords, which the
 * node masks of the index (node_mask_bits, node_relevance.h) read. */
static inline unsigned int mask_generation(const kw_masks_t* mk) { return mk->gen; }
static inline int mask_key_n(const kw_masks_t* mk) { return mk->key_n; }
static inline double mask_key(const kw_masks_t* mk, int i) { return mk->key[i]; }

/* Makes every entry stale. */
void masks_forget(kw_masks_t* mk);

/* Position of key in mk's current list, or -1 (also when there is none or
 * mk is null).  Callers ask for one keyword many times in a row (an inverted
 * file is made keyword by keyword), so the last answer is kept. */
static inline int mask_key_pos(kw_masks_t* mk, double key)
{
    if (mk == NULL || mk->gen == 0)
        return -1;
    if (mk->pos_gen == mk->gen && mk->pos_key == key)
        return mk->pos;
    return mask_key_pos_slow(mk, key);
}

#endif
