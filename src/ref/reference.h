/*
 * Brute-force reference solver and its fixtures.  Every answer here
 * comes from plain loops over all objects of a dataset with distance and cost
 * code of its own (float differences widened to double, as the production
 * geometry computes them), so algorithm tests can compare against it.
 * Sets are std::vector<obj_t*> in list order; objects are never copied.
 */
#ifndef REFERENCE_H
#define REFERENCE_H

#include <vector>

#include "data_struct.h"
#include "dataset.h"
#include "index.h"

/* ---- Fixtures --------------------------------------------------------- */

/* Shape of a random dataset.  Coordinates are multiples of `step` in
 * [0, grid * step), so small grids give duplicate locations and many equal
 * distances; grid 0 draws uniform floats in [0, 100) instead.  Each object
 * holds 1..max_keys distinct keywords drawn from 1..vocab. */
typedef struct ref_gen {
    int obj_n;    /* objects */
    int dim;      /* coordinates per object */
    int grid;     /* grid points per axis; 0: uniform floats */
    float step;   /* grid spacing */
    int vocab;    /* keywords 1..vocab */
    int max_keys; /* most keywords per object */
} ref_gen_t;

/* A small default shape: 200 objects on a 12x12 grid, 8 keywords, 1..3 each. */
ref_gen_t ref_gen_default();

/* A dataset of n objects (built with alloc_data/alloc_obj/add_keyword_entry,
 * released with release_data; its keyword entries charge mem).  coords
 * holds n*dim floats, keys[i] the keywords of object i in list order; ids
 * are 1..n. */
data_t* ref_make_data(mem_count_t* mem, int n, int dim, const float* coords,
                      const std::vector<std::vector<double>>& keys);

/* A random dataset of the given shape, deterministic for a seed (own
 * generator: rand() is left untouched).  Release with release_data. */
data_t* ref_random_data(mem_count_t* mem, unsigned seed, const ref_gen_t& gen);

/* A keyword set holding keys in list order, made here (malloc, never
 * counted) and released with ref_release_psi.  Its counter is one of its
 * own, which no figure reads, so that a search may add to or release the
 * set as it does its own sets. */
psi_t* ref_make_psi(const std::vector<double>& keys);
void ref_release_psi(psi_t* psi_v);

/* A query at coords (dim floats) with the keywords in list order.  It is
 * allocated here (malloc) and must be released with ref_release_query. */
query_t* ref_make_query(int dim, const float* coords, const std::vector<double>& keys);

/* A random query of key_n distinct keywords that occur in the dataset
 * (fewer when the dataset has fewer), located at a grid point (which may
 * coincide with objects) or, for grid 0, uniformly in [0, 100).  Deterministic
 * for a seed.  Release with ref_release_query. */
query_t* ref_random_query(unsigned seed, const data_t* data, const ref_gen_t& gen, int key_n);

void ref_release_query(query_t* q);

/* A disk of its own (malloc), released with ref_release_disk; like a
 * keyword set above, it charges a counter of its own. */
disk_t* ref_make_disk(int dim, const float* center, double radius);
void ref_release_disk(disk_t* disk_v);

/* Builds tree over the dataset with build_IRTree, releasing the tree it
 * held first (its objects are left alone; a tree never built is zeroed).
 * The dataset must outlive the tree; ref_release_tree releases it. */
void ref_build_tree(mem_count_t* mem, IRTree_t* tree, data_t* data);
void ref_release_tree(IRTree_t* tree);

/* The keywords of a query, in list order. */
std::vector<double> ref_query_keys(const query_t* q);

/* The objects of an object set, in list order. */
std::vector<obj_t*> ref_set_of(const obj_set_t* obj_set_v);

/* ---- Distances and costs ---------------------------------------------- */

/* Euclidean distance between two coordinate arrays over dim dimensions. */
double ref_dist(const float* a, const float* b, int dim);

/* Distance from an object's location to a point (over the point's dim). */
double ref_dist_obj_loc(const obj_t* obj_v, const loc_t* loc_v);

/* Distance between the locations of two objects over dim dimensions. */
double ref_dist_obj(const obj_t* a, const obj_t* b, int dim);

bool ref_has_key(const obj_t* obj_v, double key);

/* Holds at least one query keyword. */
bool ref_is_relevant(const obj_t* obj_v, const query_t* q);

/* The keywords of keys that no object of the set holds, in the order of keys. */
std::vector<double> ref_missing_keys(const std::vector<obj_t*>& set, const std::vector<double>& keys);

/* Every query keyword is held by some object of the set (true for a query
 * without keywords). */
bool ref_covers(const std::vector<obj_t*>& set, const query_t* q);

/* No object appears twice in the set. */
bool ref_distinct(const std::vector<obj_t*>& set);

/* The form every algorithm's answer must have: distinct objects that
 * together cover the query. */
bool ref_is_answer(const std::vector<obj_t*>& set, const query_t* q);

/* Cost of the set under measure 1..8 (0 for any other tag), entries taken in
 * the given order and duplicates counted (they matter only to the sum).
 * Empty set: 0 for measures 1-4, 7, 8 and +inf for 5 and 6. */
double ref_cost(int measure, const std::vector<obj_t*>& set, const query_t* q);

/* Equality of costs up to a relative 1e-9: sums taken in a different order
 * may differ in the last bits. */
bool ref_cost_eq(double a, double b);

/* ---- Searches --------------------------------------------------------- */

/* Least distance from loc_v to an object holding key and lying in the closed
 * disk (disk_v null: no limit); +inf when there is none.  For the point
 * rectangle of an object, "meets the disk" and "lies inside it" are both
 * "distance to the centre at most the radius". */
double ref_nn_dist(const data_t* data, const loc_t* loc_v, double key, const disk_t* disk_v);

/* Every object attaining ref_nn_dist, in array order (empty when none). */
std::vector<obj_t*> ref_nn_holders(const data_t* data, const loc_t* loc_v, double key,
                                   const disk_t* disk_v);

/* Relevant objects (holding at least one query keyword) whose distance to
 * the disk's centre is at most the radius, in array order. */
std::vector<obj_t*> ref_range(const data_t* data, const disk_t* disk_v, const query_t* q);

/* The least cost under measure 1..8 over every set of distinct relevant
 * objects that covers the query; +inf when no set covers it.  When best_set
 * is given it receives one optimal set (empty when none).  Branch and bound
 * over the holders of each keyword: meant for a few hundred objects and up
 * to five or six query keywords.  Measure 3 is the optimal sum-of-distances
 * cover. */
double ref_opt_cost(const data_t* data, const query_t* q, int measure,
                    std::vector<obj_t*>* best_set = nullptr);

#endif
