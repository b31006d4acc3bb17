/*
 * Best-first walk of the IR-tree from a point over the entries that lead to
 * query keywords: objects come out in ascending distance, each with the set
 * of query keywords it holds (bit i: keyword i of the walk's list).  The
 * walk only reads the tree; every heap slot it allocates is counted
 * (SIZE_WALK_ITEM) until walk_release.
 */
#ifndef COVER_WALK_H
#define COVER_WALK_H

#include <cstdint>

#include "data_struct.h"
#include "index.h"

/* Accounted sizes in bytes (fixed figures, independent of sizeof()). */
#define SIZE_WALK_ITEM 32     /* cover walk heap slot: distance, entry, keyword set, kind */

typedef struct walk_item {
    double dist;   /* least distance from the point to the entry */
    void* entry;   /* node_t* or obj_t* */
    uint64_t keys; /* query keywords held below the entry (by the object) */
    int is_obj;    /* 1: entry is an object */
} walk_item_t;

/* Decides whether an entry at least dist away holding keys below it can
 * still matter; the walk asks when it queues an entry and again when it
 * takes it off, since the caller's bounds tighten meanwhile. */
typedef bool (*walk_keep_fn)(void* ctx, double dist, uint64_t keys);

typedef struct cover_walk {
    mem_count_t* mem;   /* the counter the heap charges */
    walk_item_t* heap;  /* binary min-heap on dist, positions 0..n-1 */
    int n;              /* items queued */
    int cap;            /* slots allocated and counted */
    loc_t* at;          /* the point walked from (not owned) */
    const double* keys; /* the keyword list, key_n entries (not owned) */
    int key_n;          /* at most 64 */
    walk_keep_fn keep;  /* the caller's filter */
    void* ctx;          /* its argument */
    double stop;        /* the walk ends when every queued item is at least this far; +inf at the start */
    uint64_t wanted;    /* keywords still looked up in opened nodes; all at the start */
} cover_walk_t;

/* Queues the root (when the filter keeps it).  keys must stay valid. */
void walk_start(mem_count_t* mem, cover_walk_t* w, const IRTree_t* tree, loc_t* at, const double* keys, int key_n, walk_keep_fn keep, void* ctx);
/* The next kept object in ascending distance, with its distance and
 * keywords; null when none is left.  A caller that narrows wanted gets
 * only the wanted keywords in the sets of entries queued afterwards. */
obj_t* walk_next(cover_walk_t* w, double* dist, uint64_t* keys);
/* The query keywords held anywhere in the tree. */
uint64_t walk_tree_keys(const IRTree_t* tree, const double* keys, int key_n);
void walk_release(cover_walk_t* w);

#endif
