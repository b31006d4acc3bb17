/* Approximate feasible set around an owner against brute force: each missing
 * keyword comes from a holder nearest to the owner among the objects within
 * the owner's distance of the query location, and null exactly when some
 * missing keyword has no such holder. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "costenum_world.h"
#include "feasible_set.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

TEST(CostEnumAppro, RandomOwnersAgainstBruteForce)
{
    int nulls = 0, sets = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        ref_gen_t gen = ref_gen_default();
        gen.obj_n = 20 + (int)(seed % 30);
        gen.grid = 5 + (int)(seed % 4);
        gen.step = 1.0f;
        gen.vocab = 6;
        World w(ref_random_data(&test_mem, seed, gen));
        query_t* q = ref_random_query(seed + 7, w.data, gen, 2 + (int)(seed % 4));
        std::vector<double> keys = ref_query_keys(q);
        for (int i = 0; i < w.data->obj_n; i++) {
            obj_t* o = w.obj(i);
            if (!ref_is_relevant(o, q))
                continue;
            double r = ref_dist_obj_loc(o, q->loc_v);
            disk_t* disk_v = ref_make_disk(2, q->loc_v->coord, r);
            loc_t* loc_o = alloc_loc(2);
            loc_o->coord[0] = o->MBR[0].min;
            loc_o->coord[1] = o->MBR[1].min;
            std::vector<double> missing;
            bool feasible = true;
            for (double k : keys)
                if (!ref_has_key(o, k)) {
                    missing.push_back(k);
                    feasible = feasible && std::isfinite(ref_nn_dist(w.data, loc_o, k, disk_v));
                }
            obj_set_t* S = ConstructFeasibleSet_Appro(&test_mem, &test_tree, o, q);
            ASSERT_EQ(S != NULL, feasible) << "seed " << seed << " owner " << o->id;
            if (S != NULL) {
                sets++;
                std::vector<obj_t*> got = ref_set_of(S);
                ASSERT_EQ(got.size(), missing.size() + 1);
                EXPECT_EQ(got.back(), o);
                /* Front insertion: the holder of the last missing keyword first. */
                for (size_t j = 0; j < missing.size(); j++) {
                    obj_t* h = got[missing.size() - 1 - j];
                    EXPECT_TRUE(ref_has_key(h, missing[j]));
                    EXPECT_LE(ref_dist_obj_loc(h, q->loc_v), r);
                    EXPECT_EQ(ref_dist_obj(h, o, 2), ref_nn_dist(w.data, loc_o, missing[j], disk_v));
                }
                release_obj_set(S);
            } else {
                nulls++;
            }
            release_loc(loc_o);
            ref_release_disk(disk_v);
        }
        ref_release_query(q);
    }
    EXPECT_GT(nulls, 20);
    EXPECT_GT(sets, 20);
}

TEST(CostEnumAppro, WorkedCases)
{
    /* Owner A at 5; B holds 2 exactly on the circle of radius 5; C holds 3
     * just beyond it; D holds 2 and 3 but lies farther; E holds everything. */
    float qc[2] = {0, 0};
    query_t* q12 = ref_make_query(2, qc, {1, 2});
    query_t* q123 = ref_make_query(2, qc, {1, 2, 3});
    {
        float xy[] = {5, 0, 0, 5, 0, -5.5f, -6, 0, 1, 1};
        World w(ref_make_data(&test_mem, 5, 2, xy, {{1}, {2}, {3}, {2, 3}, {1, 2, 3}}));
        obj_set_t* S = ConstructFeasibleSet_Appro(&test_mem, &test_tree, w.obj(0), q12);
        ASSERT_NE(S, nullptr);
        /* E holds 2 too and is nearer to A than B, and inside the disk. */
        EXPECT_EQ(ref_set_of(S), (std::vector<obj_t*>{w.obj(4), w.obj(0)}));
        release_obj_set(S);
        S = ConstructFeasibleSet_Appro(&test_mem, &test_tree, w.obj(1), q12);
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(ref_set_of(S), (std::vector<obj_t*>{w.obj(4), w.obj(1)}));
        release_obj_set(S);
        S = ConstructFeasibleSet_Appro(&test_mem, &test_tree, w.obj(4), q123);
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(ref_set_of(S), (std::vector<obj_t*>{w.obj(4)})) << "an owner holding everything";
        release_obj_set(S);
    }
    /* B at exactly 5 from the query is inside the disk of owner A... */
    float far_xy[] = {5, 0, 0, 5, 0, -5.5f};
    World w2(ref_make_data(&test_mem, 3, 2, far_xy, {{1}, {2}, {3}}));
    obj_set_t* S = ConstructFeasibleSet_Appro(&test_mem, &test_tree, w2.obj(0), q12);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(ref_set_of(S), (std::vector<obj_t*>{w2.obj(1), w2.obj(0)}));
    release_obj_set(S);
    /* ...but C at 5.5 is not, so keyword 3 has no holder. */
    EXPECT_EQ(ConstructFeasibleSet_Appro(&test_mem, &test_tree, w2.obj(0), q123), nullptr);
    ref_release_query(q12);
    ref_release_query(q123);
}

} // namespace
