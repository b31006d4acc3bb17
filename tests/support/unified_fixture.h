/*
 * Fixtures of the unified-search tests: a dataset with its IR-tree and
 * keyword counts held in the run globals, and small helpers over answer sets.
 * A world is built once per dataset and torn down before the next one.
 */
#ifndef UNIFIED_FIXTURE_H
#define UNIFIED_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "dataset.h"
#include "irtree.h"
#include "reference.h"
#include "test_tree.h"

/* One dataset indexed in test_tree, with its keyword-entry counts. */
struct unified_world {
    data_t* data;
    key_freq_t freq;
};

inline void build_world(unified_world& w, data_t* data)
{
    w.data = data;
    count_key_freq(data, &w.freq);
    reset_test_counters();
    build_IRTree(&test_mem, &test_tree, data);
}

inline void release_world(unified_world& w)
{
    release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
    release_data(w.data);
    w.data = NULL;
}

/* The object set's members sorted by address (a set comparison key). */
inline std::vector<obj_t*> sorted_members(const obj_set_t* obj_set_v)
{
    std::vector<obj_t*> v = ref_set_of(obj_set_v);
    std::sort(v.begin(), v.end());
    return v;
}

/* Every member is one of the dataset's own objects. */
inline bool all_from_data(const std::vector<obj_t*>& v, const data_t* data)
{
    for (obj_t* o : v)
        if (o < data->obj_v || o >= data->obj_v + data->obj_n)
            return false;
    return true;
}

/* A hand-placed 2-d world; objects are numbered from 1 in the order given. */
class HandWorld : public ::testing::Test {
protected:
    unified_world w;
    void make(const std::vector<float>& coords, const std::vector<std::vector<double>>& keys)
    {
        build_world(w, ref_make_data(&test_mem, (int)keys.size(), 2, coords.data(), keys));
    }
    void TearDown() override { release_world(w); }
    obj_t* obj(int id) { return &w.data->obj_v[id - 1]; }
    /* The objects with these numbers, sorted as sorted_members sorts. */
    std::vector<obj_t*> ids(std::initializer_list<int> l)
    {
        std::vector<obj_t*> v;
        for (int id : l)
            v.push_back(obj(id));
        std::sort(v.begin(), v.end());
        return v;
    }
};

/* Shapes of random instances. */
inline ref_gen_t small_shape(int obj_n, int grid, int vocab, int max_keys)
{
    ref_gen_t g = ref_gen_default();
    g.obj_n = obj_n;
    g.grid = grid;
    g.vocab = vocab;
    g.max_keys = max_keys;
    return g;
}

#endif
