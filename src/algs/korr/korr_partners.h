/*
 * The partners of one pivot of the revised exact search as compact arrays:
 * S's objects in S's order with their distances to q and to the pivot, ids,
 * points and query-keyword masks.  Bit i of a mask is the i-th keyword of
 * q's list, in as many 64-bit words as the list needs (one at least).
 */
#ifndef KORR_PARTNERS_H
#define KORR_PARTNERS_H

#include <cstdint>
#include <vector>

#include "data_struct.h"

typedef struct partner_pool {
    int n;                       /* partners */
    int words;                   /* mask words per partner */
    std::vector<obj_t*> obj;     /* the objects */
    std::vector<double> d_q;     /* distance to q (S's entry dist) */
    std::vector<double> d_pivot; /* distance to the pivot */
    std::vector<int> id;         /* object ids */
    std::vector<float> coord;    /* IRTree_v.dim coordinates per partner */
    std::vector<loc_t> loc;      /* points viewing coord */
    std::vector<uint64_t> mask;  /* words per partner: bit i, the i-th query keyword held */
} partner_pool_t;

/* Fills p from S (whose entries' dist holds the distance to q) around pivot;
 * pivot_missing receives the query keywords the pivot lacks.  Returns the
 * number of keyword positions of q's list. */
int fill_partner_pool(partner_pool_t* p, obj_set_t* S, obj_t* pivot, query_t* q, std::vector<uint64_t>& pivot_missing);

static inline const uint64_t* partner_mask(const partner_pool_t* p, int at) { return &p->mask[(size_t)at * p->words]; }

/* Set bits of one word; masks hold a handful, so clearing the lowest is quick. */
static inline int word_bits(uint64_t x)
{
    int n = 0;
    for (; x != 0; x &= x - 1)
        n++;
    return n;
}

static inline bool masks_meet(const uint64_t* a, const uint64_t* b, int words)
{
    for (int w = 0; w < words; w++)
        if (a[w] & b[w])
            return true;
    return false;
}

/* Bits of a that b lacks. */
static inline int bits_missing(const uint64_t* a, const uint64_t* b, int words)
{
    int n = 0;
    for (int w = 0; w < words; w++)
        n += word_bits(a[w] & ~b[w]);
    return n;
}

static inline int bit_count(const uint64_t* a, int words)
{
    int n = 0;
    for (int w = 0; w < words; w++)
        n += word_bits(a[w]);
    return n;
}

#endif
