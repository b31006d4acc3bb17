/* Random small instances for the node-set search tests: a dataset with its
 * tree in test_tree and its keyword-frequency map, and a query of 2 to 4
 * keywords, all deterministic for a seed.  The answers are compared with
 * the brute-force reference. */
#ifndef KORR_INSTANCES_H
#define KORR_INSTANCES_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gazetteer_data.h"
#include "irtree.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

struct korr_instance {
    data_t* data;
    query_t* q;
    key_freq_t freq; /* entries per keyword, as the loader counts them */
};

/* Sizes cycle through a single leaf, one inner level and two inner levels.
 * Two shapes in three put the objects on a grid of about two points per
 * object, so that locations and distances repeat without every query point
 * holding all its keywords; the third spreads them uniformly. */
inline ref_gen_t korr_shape(unsigned seed)
{
    static const int sizes[] = {12, 30, 60, 120, 200, 700};
    ref_gen_t g = ref_gen_default();
    g.obj_n = sizes[seed % 6];
    g.grid = seed % 3 == 0 ? 0 : (int)sqrt(2.0 * g.obj_n) + (int)(seed % 4);
    g.step = 100.0f / (float)(g.grid + 1);
    g.vocab = 5 + (int)(seed % 5);
    return g;
}

/* The tree, keyword counts and counters of an instance's dataset. */
inline void korr_index(korr_instance& in)
{
    count_key_freq(in.data, &in.freq);
    reset_test_counters();
    build_IRTree(&test_mem, &test_tree, in.data);
}

inline korr_instance korr_make_instance(unsigned seed, int key_n)
{
    korr_instance in;
    ref_gen_t g = korr_shape(seed);
    in.data = ref_random_data(&test_mem, seed, g);
    in.q = ref_random_query(seed * 7919u + 1, in.data, g, key_n);
    korr_index(in);
    return in;
}

/* Place data of 30 to 100 objects, in degrees or (odd seeds) in [0, 1]. */
inline korr_instance korr_make_gazetteer_instance(unsigned seed, int key_n)
{
    korr_instance in;
    in.data = ref_gazetteer_data(&test_mem, seed, 30 + (int)(seed * 53 % 71), seed % 2 == 1);
    in.q = ref_gazetteer_query(seed * 7919u + 1, in.data, key_n);
    korr_index(in);
    return in;
}

inline void korr_release_instance(korr_instance& in)
{
    release_IRTree(&test_tree, 0);
    ref_release_query(in.q);
    release_data(in.data);
}

/* A disagreement of an algorithm with the reference optimum. */
struct korr_miss {
    unsigned seed;
    int key_n;
    double got;
    double opt;
    bool covers; /* the answer lists distinct objects that cover the query */
};

/* Runs alg on `count` instances (seeds 1..count, 2 to 4 keywords; random
 * ones unless another maker is given), each under every measure of tags,
 * and returns per measure the instances where its answer is not distinct objects
 * covering the query or its cost differs from the optimum. */
inline std::map<int, std::vector<korr_miss>> korr_misses(
    const std::vector<int>& tags, int count, const std::function<obj_set_t*(korr_instance&, int)>& alg,
    korr_instance (*make)(unsigned, int) = korr_make_instance)
{
    std::map<int, std::vector<korr_miss>> misses;
    for (unsigned seed = 1; seed <= (unsigned)count; seed++) {
        int key_n = 2 + (int)(seed % 3);
        korr_instance in = make(seed, key_n);
        for (int tag : tags) {
            obj_set_t* S = alg(in, tag);
            std::vector<obj_t*> got = S != NULL ? ref_set_of(S) : std::vector<obj_t*>();
            double opt = ref_opt_cost(in.data, in.q, tag);
            double cost = ref_cost(tag, got, in.q);
            bool covers = S != NULL && ref_is_answer(got, in.q);
            if (!covers || !ref_cost_eq(cost, opt))
                misses[tag].push_back({seed, key_n, S != NULL ? cost : -1, opt, covers});
            release_obj_set(S);
        }
        korr_release_instance(in);
    }
    return misses;
}

inline std::string korr_describe(const std::vector<korr_miss>& misses)
{
    std::string s;
    for (const korr_miss& m : misses)
        s += "seed " + std::to_string(m.seed) + " (" + std::to_string(m.key_n) + " keywords): cost " +
             std::to_string(m.got) + ", optimum " + std::to_string(m.opt) + "\n";
    return s;
}

#endif
