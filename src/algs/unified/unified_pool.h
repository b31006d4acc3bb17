/*
 * The pair pool of one exact unified query: the relevant objects within a
 * radius of the query location in the tree's depth-first order, in flat
 * arrays and a grid, which give a two-disk range query's objects without
 * walking the tree.  Nothing here is counted.
 */
#ifndef UNIFIED_POOL_H
#define UNIFIED_POOL_H

#include <cstdint>
#include <utility>
#include <vector>

#include "data_struct.h"
#include "index.h"

typedef struct pair_pool {
    bool usable;                 /* built over current keyword masks */
    int dim;                     /* coordinates per point */
    uint64_t all_bits;           /* a bit for every query keyword */
    int key_n;                   /* query keywords: entries of the list the masks are of */
    std::vector<obj_t*> obj;     /* the objects, depth-first order */
    std::vector<uint64_t> mask;  /* their query-keyword masks */
    std::vector<range> pt;       /* their point rectangles, dim per object */
    double x0, y0, cell;         /* grid origin and cell side */
    int gx, gy;                  /* grid columns and rows */
    std::vector<int> cell_start; /* cell c holds slots cell_start[c] .. cell_start[c + 1] - 1 */
    std::vector<int> slot_obj;   /* per slot its pool position, ascending within a cell */
    std::vector<float> slot_x, slot_y; /* per slot the first two coordinates (y 0 in one dimension) */
    std::vector<uint64_t> slot_mask;   /* per slot the mask */
    std::vector<double> qdist;         /* per position dist_obj_loc to the query location */
    std::vector<double> slot_qdist;    /* the same per slot */
    /* Per query keyword (when there are at most POOL_KEY_GRIDS): the slots
     * of its holders, cell after cell, cell c from key_start[b][c]. */
    std::vector<std::vector<int>> key_slot;
    std::vector<std::vector<int>> key_start;
    mutable std::vector<uint64_t> seen; /* scratch of pool_sort_hits: a bit per position */
    /* Per dimension, sorted by value: the rectangle midpoints of visited
     * nodes that rounded up to a float, with the rectangle (pool_serves). */
    std::vector<std::vector<std::pair<float, range*>>> odd_mid;
    std::vector<range> root_mbr;       /* the root's rectangle */
} pair_pool_t;

/* Gathers the relevant objects within radius of q's location (a pool that
 * is not usable when q's keyword list has no masks). */
void pool_build(pair_pool_t* p, const IRTree_t* tree, query_t* q, double radius);

#define POOL_KEY_GRIDS 16

/* The pool can stand in for the walk around these centres (not so when a
 * rounded midpoint misjudges a rectangle, see unified_pool.cpp).  Both disks must lie inside the
 * pool's disk. */
bool pool_serves(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2);

/* For a pool that serves the disks: whether the objects enclosed in both
 * hold every keyword of bits, and a bound on their number. */
bool pool_covers(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2, uint64_t bits);
long pool_bound(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2);

/* Fills hits with the pool positions of the objects enclosed in both disks,
 * in no particular order, and bits with the union of their masks; false
 * when the pool does not serve the disks. */
bool pool_two_disks(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2, std::vector<int>& hits,
                    uint64_t& bits);

/* For a pool that serves the disks: whether some object enclosed in both
 * lies at a query distance d with lo <= d <= hi. */
bool pool_band_hit(const pair_pool_t* p, disk_t* disk_1, disk_t* disk_2, double lo, double hi);

/* Sorts pool positions (each at most once) ascending. */
void pool_sort_hits(const pair_pool_t* p, std::vector<int>& hits);

#endif
