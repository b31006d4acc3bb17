/* A dataset indexed by the global tree for the cost-enumeration tests, a
 * fixture for tests on loose objects, and the checks every answer of
 * algorithms 6 and 7 must pass: a new set of distinct, relevant dataset
 * objects that covers the query. */
#ifndef COSTENUM_WORLD_H
#define COSTENUM_WORLD_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dataset.h"
#include "irtree.h"
#include "reference.h"
#include "test_tree.h"

/* Owns the dataset; the global tree indexes it while the world lives. */
struct World {
    data_t* data;
    explicit World(data_t* d) : data(d)
    {
        reset_test_counters();
        build_IRTree(&test_mem, &test_tree, d);
    }
    ~World()
    {
        release_IRTree(&test_tree, 0);
        release_data(data);
    }
    obj_t* obj(int i) { return &data->obj_v[i]; }
};

/* Tests on hand-made 2-d objects outside any tree: the statistics start
 * zeroed and object distances read two coordinates. */
struct LooseObjectsTest : ::testing::Test {
    void SetUp() override
    {
        reset_test_counters();
        test_tree.dim = 2;
    }
};

/* A 2-d dataset from explicit points (x, y pairs) and keyword lists. */
inline data_t* points(const std::vector<float>& xy, const std::vector<std::vector<double>>& keys)
{
    return ref_make_data(&test_mem, (int)keys.size(), 2, xy.data(), keys);
}

inline query_t* query_at(float x, float y, const std::vector<double>& keys)
{
    float c[2] = {x, y};
    return ref_make_query(2, c, keys);
}

/* Checks the answer's form and returns its objects in list order. */
inline std::vector<obj_t*> checked_answer(obj_set_t* ans, const World& w, const query_t* q)
{
    std::vector<obj_t*> objs = ref_set_of(ans);
    EXPECT_EQ((int)objs.size(), ans->obj_n);
    EXPECT_TRUE(ref_distinct(objs)) << "repeated object in the answer";
    for (obj_t* o : objs) {
        EXPECT_TRUE(o >= w.data->obj_v && o < w.data->obj_v + w.data->obj_n) << "not a dataset object";
        EXPECT_TRUE(ref_is_relevant(o, q)) << "object " << o->id << " holds no query keyword";
    }
    EXPECT_TRUE(ref_covers(objs, q)) << "answer does not cover the query";
    return objs;
}

#endif
