/* A test fixture that indexes a dataset in the global tree for the sum-cost
 * searches and releases both afterwards, with helpers for the worked
 * instances.  The statistics start zeroed in every test. */
#ifndef SUM_FIXTURE_H
#define SUM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dataset.h"
#include "irtree.h"
#include "records.h"
#include "test_tree.h"

struct SumTreeTest : ::testing::Test {
    data_t* data_p = NULL;

    void SetUp() override { reset_test_counters(); }
    void TearDown() override { drop_index(); }

    data_t* data() { return data_p; }

    /* Builds the global tree over data, which the fixture then owns. */
    void index_data(data_t* data)
    {
        drop_index();
        data_p = data;
        build_IRTree(&test_mem, &test_tree, data);
    }

    void drop_index()
    {
        if (data_p == NULL)
            return;
        release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
        release_data(data_p);
        data_p = NULL;
    }
};

/* The ids of the objects, in order. */
inline std::vector<int> ids_of(const std::vector<obj_t*>& set)
{
    std::vector<int> ids;
    for (obj_t* o : set)
        ids.push_back(o->id);
    return ids;
}

/* n objects far from the worked instances (x from 1000 on), each holding
 * only keyword 99, so that the tree gets inner nodes. */
inline void add_far_fillers(std::vector<float>& coords, std::vector<std::vector<double>>& keys, int n)
{
    for (int i = 0; i < n; i++) {
        coords.push_back(1000.0f + (float)(i % 9) * 10.0f);
        coords.push_back((float)(i / 9) * 10.0f);
        keys.push_back({99});
    }
}

#endif
