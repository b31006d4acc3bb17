/* Dataset records: zeroed objects and their release. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dataset.h"
#include "fixture_objects.h"
#include "test_tree.h"

// Builds a dataset of three objects, gives each its keyword head and two-dimensional MBR through
// alloc_obj, and checks that everything starts at zero or null. One keyword entry is then the only
// memory test_mem counts, and releasing the dataset must bring that count back to zero.
TEST(Dataset, AllocatesZeroedObjectsAndReleasesThem)
{
    reset_test_counters();
    data_t* d = alloc_data(&test_mem, 3);
    EXPECT_EQ(d->obj_n, 3);
    EXPECT_EQ(d->dim, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(d->obj_v[i].id, 0);
        EXPECT_EQ(d->obj_v[i].MBR, nullptr);
        alloc_obj(&d->obj_v[i], 2);
        EXPECT_EQ(d->obj_v[i].k_head->next, nullptr);
        EXPECT_EQ(d->obj_v[i].k_head->key, 0);
        EXPECT_EQ(d->obj_v[i].MBR[1].min, 0);
        EXPECT_EQ(d->obj_v[i].MBR[1].max, 0);
    }
    // The list is still empty, so its head is also the tail to append to.
    k_node_t* tail = d->obj_v[1].k_head;
    add_keyword_entry(&test_mem, tail, 7);
    EXPECT_FLOAT_EQ(test_mem.v, SIZE_K_NODE); // allocators count nothing
    release_data(d); // the sanitizer build checks that everything is freed
    EXPECT_FLOAT_EQ(test_mem.v, 0) << "the keyword entry is given back";
}
