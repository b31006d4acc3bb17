/*
 * Cover-Exact: an exact search for every cost measure.  A query's keywords
 * are numbered in list order (bit i of a keyword set: keyword i); a cover
 * is a set of distinct objects holding all of them.  The searches keep the
 * cheapest cover met so far (cover_best_t) and never leave a counted record
 * behind: the counter returns to its value at the call.
 */
#ifndef COVER_H
#define COVER_H

#include <cstdint>

#include "data_struct.h"
#include "index.h"

/* Accounted sizes in bytes (fixed figures, independent of sizeof()). */
#define SIZE_COVER_CAND 24    /* cover candidate: object, query distance, keyword set */
#define SIZE_COVER_SLOT 8     /* entry of a cover search's index or distance list */
#define SIZE_COVER_COORD 4    /* a coordinate a cover search copies */
#define SIZE_COVER_BAN 1      /* a cover search's mark of a candidate a sibling branch took */
#define SIZE_SUM_ENTRY 24     /* keyword-subset table entry: least sum, member, its keywords */

/* Most query keywords: the keyword-subset table holds 2^q_key_n entries of
 * SIZE_SUM_ENTRY bytes, 2^20 * 24 = 24 MiB. */
#define COVER_MAX_KEYWORDS 20

typedef struct cover_query {
    mem_count_t* mem;                  /* the counter the search charges */
    const IRTree_t* tree;              /* the tree searched */
    query_t* q;                        /* the query (not owned) */
    int measure;                       /* cost measure 1..8 */
    int key_n;                         /* query keywords */
    double keys[COVER_MAX_KEYWORDS];   /* keyword i, in the query's list order */
    uint64_t full;                     /* the set of all query keywords */
} cover_query_t;

typedef struct cover_best {
    double cost;                             /* cost of the members under the measure */
    obj_t* member[COVER_MAX_KEYWORDS + 1];   /* a minimal cover, plus a closest member under 5, 6 */
    int n;                                   /* members */
} cover_best_t;

/* Least sums of distances of covers of every keyword subset (index: the
 * subset), each with the last member the table chose for it. */
typedef struct sum_table {
    int key_n;          /* subsets are 0 .. 2^key_n - 1 */
    double* f;          /* least sum of a cover of the subset; +inf when none */
    obj_t** pick;       /* a member of such a cover */
    uint64_t* pick_keys;/* the query keywords that member holds */
    mem_count_t* mem;   /* the counter the table charges */
} sum_table_t;

/* The measure's cost of members 0..n-1 (their list order for the sum). */
double cover_cost(const cover_query_t* cq, obj_t* const* member, int n);

/* Each keyword's nearest holder, once per object, as best's members (its
 * cost left to the caller); false when some keyword has no holder. */
bool nearest_cover(const cover_query_t* cq, cover_best_t* best);

/* Fills the table from a walk of the tree (every subset's least sum is
 * exact at the end) and makes the least-sum cover best.  False when a
 * limit stopped the walk: the table then holds upper bounds. */
bool sum_table_fill(sum_table_t* t, const cover_query_t* cq, cover_best_t* best);
void sum_table_release(sum_table_t* t);

/* The search around each holder of the keyword with the fewest candidates;
 * sums, for measures 7 and 8, bounds the sum of what a partial cover still
 * needs.  best is an upper bound on entry and the optimum on return, unless
 * a limit stopped the search (false). */
bool pivot_search(const cover_query_t* cq, const sum_table_t* sums, cover_best_t* best);

/* The entry point: the cheapest cover under the measure, or null when some
 * keyword has no holder.  A search that reaches a query limit
 * (query_limit.h, started by the caller) ends with its cheapest cover so
 * far. */
obj_set_t* Cover_Exact(mem_count_t* mem, const IRTree_t* tree, query_t* q, int measure);

#endif
