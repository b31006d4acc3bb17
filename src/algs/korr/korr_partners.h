/*
 * The partners of one pivot of the revised exact search as compact arrays:
 * S's objects in S's order with their distances to q and to the pivot, ids,
 * coordinates and query-keyword masks.  Bit i of a mask is the i-th keyword of
 * q's list, in as many 64-bit words as the list needs (one at least).
 */
#ifndef KORR_PARTNERS_H
#define KORR_PARTNERS_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "data_struct.h"

typedef struct partner_pool {
    int n;                       /* partners */
    int words;                   /* mask words per partner */
    int dim;                     /* coordinates per partner */
    std::vector<obj_t*> obj;     /* the objects */
    std::vector<double> d_q;     /* distance to q (S's entry dist) */
    std::vector<double> d_pivot; /* distance to the pivot */
    std::vector<int> id;         /* object ids */
    std::vector<float> coord;    /* dim coordinates per partner */
    std::vector<uint64_t> mask;  /* words per partner: bit i, the i-th query keyword held */
} partner_pool_t;

/* Fills p from S (whose entries' dist holds the distance to q) around pivot;
 * pivot_missing receives the query keywords the pivot lacks.  Returns the
 * number of keyword positions of q's list. */
int fill_partner_pool(partner_pool_t* p, obj_set_t* S, obj_t* pivot, query_t* q, std::vector<uint64_t>& pivot_missing);

/* The distance between partners a and b, computed as calc_dist_loc does
 * (float differences, squared and summed in double, in dimension order), so
 * that it equals that distance bit for bit. */
static inline double partner_dist(const partner_pool_t* p, int a, int b)
{
    const float* x = &p->coord[(size_t)a * p->dim];
    const float* y = &p->coord[(size_t)b * p->dim];
    double sum = 0;
    for (int d = 0; d < p->dim; d++) {
        double diff = (float)(x[d] - y[d]);
        sum += diff * diff;
    }
    return sqrt(sum);
}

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
