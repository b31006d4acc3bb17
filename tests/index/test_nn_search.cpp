/* Keyword nearest-neighbour search against the reference: many random
 * datasets (duplicate locations, equal distances), with and without disks,
 * disks whose circle passes through objects, misses, tie-breaks inside a
 * leaf, and the memory counter. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "irtree.h"
#include "nn_search.h"
#include "reference.h"
#include "test_tree.h"

namespace {

/* Checks one search against the reference, including the counter, which
 * the search leaves where it was (its heap is given back, the root's
 * rectangle is not counted). */
void check_nn(const data_t* data, loc_t* loc_v, double key, disk_t* disk_v, const char* what)
{
    float before = test_mem.v;
    obj_t* got = const_NN_key(&test_mem, &test_tree, loc_v, key, disk_v);
    double nn = ref_nn_dist(data, loc_v, key, disk_v);
    if (nn == std::numeric_limits<double>::infinity()) {
        EXPECT_EQ(got, nullptr) << what;
    } else {
        ASSERT_NE(got, nullptr) << what;
        EXPECT_TRUE(ref_has_key(got, key)) << what;
        if (disk_v != NULL) {
            EXPECT_LE(ref_dist_obj_loc(got, disk_v->center), disk_v->radius) << what;
        }
        EXPECT_EQ(ref_dist_obj_loc(got, loc_v), nn) << what;
    }
    EXPECT_EQ(test_mem.v, before) << what;
}

TEST(SearchNN, MatchesReferenceWithAndWithoutDisks)
{
    std::mt19937 rng(3);
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 300;
    for (unsigned seed = 1; seed <= 12; seed++) {
        gen.grid = seed % 3 == 0 ? 0 : 8 + (int)seed; /* small grids: many ties */
        data_t* data = ref_random_data(&test_mem, seed, gen);
        ref_build_tree(&test_mem, &test_tree, data);
        for (int round = 0; round < 30; round++) {
            query_t* q = ref_random_query(seed * 500 + round, data, gen, 2);
            obj_t* a = &data->obj_v[std::uniform_int_distribution<int>(0, gen.obj_n - 1)(rng)];
            obj_t* b = &data->obj_v[std::uniform_int_distribution<int>(0, gen.obj_n - 1)(rng)];
            const float ca[] = {a->MBR[0].min, a->MBR[1].min};
            const float far[] = {-1000, -1000};
            /* circles through object b: around q and around object a */
            disk_t* disks[] = {
                NULL,
                ref_make_disk(2, q->loc_v->coord, ref_dist_obj_loc(b, q->loc_v)),
                ref_make_disk(2, ca, ref_dist_obj(a, b, 2)),
                ref_make_disk(2, ca, 0.0),
                ref_make_disk(2, far, 10.0),
            };
            for (double key : {ref_query_keys(q)[0], (double)gen.vocab + 1}) /* present, absent */
                for (disk_t* d : disks)
                    check_nn(data, q->loc_v, key, d, "random");
            for (disk_t* d : disks)
                if (d != NULL)
                    ref_release_disk(d);
            ref_release_query(q);
        }
        release_data(data);
    }
    ref_release_tree(&test_tree);
}

TEST(SearchNN, EdgeCasesAndTieBreaksInOneLeaf)
{
    /* Fewer than 33 objects: the root is the only leaf and holds the objects
     * at positions 0, 1, ... in array order. */
    const float coords[] = {2, 2, 5, 5, 2, 2, 3, 2, 2, 3, 9, 9};
    data_t* data = ref_make_data(&test_mem, 6, 2, coords, {{1}, {2}, {1}, {3}, {3}, {4}});
    ref_build_tree(&test_mem, &test_tree, data);
    ASSERT_EQ(test_tree.root->level, 0);
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(test_tree.root->child[i], &data->obj_v[i]);
    obj_t* o = data->obj_v;
    const float p22[] = {2, 2}, p31[] = {3, 1}, c55[] = {5, 5}, c14[] = {1, 4};
    query_t* q22 = ref_make_query(2, p22, {1});
    query_t* q31 = ref_make_query(2, p31, {3});
    disk_t* d55 = ref_make_disk(2, c55, std::sqrt(13.0)); /* objects 3 and 4 on the circle */
    disk_t* d55_in = ref_make_disk(2, c55, 3.6);          /* just inside sqrt 13 */
    disk_t* d14 = ref_make_disk(2, c14, 1.5);             /* holds object 4, not 3 */
    struct Case {
        const char* why;
        loc_t* loc_v;
        double key;
        disk_t* disk_v;
        obj_t* expect;
    } cases[] = {
        {"objects 0 and 2 on the point: lower position", q22->loc_v, 1, NULL, &o[0]},
        {"objects 3 and 4 both at 1: lower position", q22->loc_v, 3, NULL, &o[3]},
        {"on the circle counts as meeting the disk", q22->loc_v, 3, d55, &o[3]},
        {"both holders just outside the circle", q22->loc_v, 3, d55_in, NULL},
        {"the disk's centre need not be the point", q22->loc_v, 2, d55_in, &o[1]},
        {"nearer object 3 outside the disk is skipped", q31->loc_v, 3, d14, &o[4]},
        {"without the disk object 3 is nearest", q31->loc_v, 3, NULL, &o[3]},
        {"a keyword no object holds", q22->loc_v, 8, NULL, NULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(const_NN_key(&test_mem, &test_tree, c.loc_v, c.key, c.disk_v), c.expect) << c.why;
    ref_release_disk(d55);
    ref_release_disk(d55_in);
    ref_release_disk(d14);
    ref_release_tree(&test_tree);
    release_data(data);

    /* An empty tree: null without a heap (no counter change at all). */
    data_t* empty = ref_make_data(&test_mem, 0, 2, NULL, {});
    ref_build_tree(&test_mem, &test_tree, empty);
    float before = test_mem.v, peak = test_mem.peak;
    EXPECT_EQ(const_NN_key(&test_mem, &test_tree, q22->loc_v, 1, NULL), nullptr);
    EXPECT_EQ(test_mem.v, before);
    EXPECT_EQ(test_mem.peak, peak);
    ref_release_tree(&test_tree);
    release_data(empty);
    ref_release_query(q22);
    ref_release_query(q31);
}

} // namespace
