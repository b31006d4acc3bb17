/*
 * The exact unified search against the brute-force optimum on random small
 * instances under measures 1 to 7, its nearest-neighbour answers under
 * measures 4 and 8, and hand-built instances whose ties decide the answer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cost.h"
#include "records.h"
#include "unified.h"
#include "unified_fixture.h"

namespace {

/* The nearest-neighbour answer as the bounds computation builds it. */
std::vector<obj_t*> nn_answer(int cost_tag, query_t* q, bool without_repeats)
{
    double LB = 0, UB = 0;
    obj_set_t* nn = comp_bounds(cost_tag, q, LB, UB);
    if (without_repeats)
        remove_identical_obj(nn);
    std::vector<obj_t*> v = ref_set_of(nn);
    release_obj_set(nn);
    return v;
}

struct exact_case {
    int cost_tag;
    const char* why;
};

class ExactRandom : public ::testing::TestWithParam<exact_case> {};

/* A few hundred instances per measure: coarse grids for equal distances and
 * shared locations, objects holding up to three keywords of a small
 * vocabulary, 2 to 5 query keywords. */
TEST_P(ExactRandom, MatchesTheReferenceOptimum)
{
    const int cost_tag = GetParam().cost_tag;
    const ref_gen_t shapes[] = {small_shape(40, 5, 5, 3), small_shape(60, 8, 6, 3),
                                small_shape(50, 0, 6, 2)};
    int instances = 0;
    for (unsigned seed = 1; seed <= 15; seed++) {
        const ref_gen_t& shape = shapes[seed % 3];
        unified_world w;
        build_world(w, ref_random_data(seed * 31 + cost_tag, shape));
        for (int t = 0; t < 20; t++, instances++) {
            query_t* q = ref_random_query(seed * 977 + t, w.data, shape, 2 + t % 4);
            obj_set_t* S = Unified_Approach(q, 1, cost_tag, &w.freq);
            ASSERT_NE(S, nullptr);
            std::vector<obj_t*> got = ref_set_of(S);
            double opt = ref_opt_cost(w.data, q, cost_tag);
            EXPECT_TRUE(ref_covers(got, q)) << "seed " << seed << " query " << t;
            EXPECT_FALSE(has_repeats(got));
            EXPECT_TRUE(all_from_data(got, w.data));
            EXPECT_TRUE(ref_cost_eq(ref_cost(cost_tag, got, q), opt))
                << "seed " << seed << " query " << t << ": cost " << ref_cost(cost_tag, got, q)
                << ", optimum " << opt;
            release_obj_set(S);
            ref_release_query(q);
        }
        release_world(w);
    }
    EXPECT_GE(instances, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Measures, ExactRandom,
    ::testing::Values(exact_case{1, "farthest + diameter"}, exact_case{2, "max(farthest, diameter)"},
                      exact_case{3, "sum"}, exact_case{5, "closest + diameter"},
                      exact_case{6, "max(closest, diameter)"}, exact_case{7, "sum + diameter"}),
    [](const ::testing::TestParamInfo<exact_case>& i) {
        return "Measure" + std::to_string(i.param.cost_tag);
    });

/* Measures 4 and 8 keep the nearest-neighbour answer: measure 4 as built,
 * one entry per keyword, measure 8 without repeats. */
TEST(ExactNearestNeighbour, MeasuresFourAndEight)
{
    const ref_gen_t shape = small_shape(60, 4, 4, 3);
    for (unsigned seed = 1; seed <= 6; seed++) {
        unified_world w;
        build_world(w, ref_random_data(seed, shape));
        for (int t = 0; t < 15; t++) {
            query_t* q = ref_random_query(seed * 101 + t, w.data, shape, 2 + t % 3);
            for (int cost_tag : {4, 8}) {
                obj_set_t* S = Unified_Approach(q, 1, cost_tag, &w.freq);
                ASSERT_NE(S, nullptr);
                EXPECT_EQ(ref_set_of(S), nn_answer(cost_tag, q, cost_tag == 8))
                    << "measure " << cost_tag;
                if (cost_tag == 4)
                    EXPECT_EQ(S->obj_n, (int)ref_query_keys(q).size());
                EXPECT_TRUE(ref_cost_eq(ref_cost(4, ref_set_of(S), q), ref_opt_cost(w.data, q, 4)));
                release_obj_set(S);
            }
            ref_release_query(q);
        }
        release_world(w);
    }
}

/* Hand-placed worlds; the query location is the origin. */
class ExactFixture : public ::testing::Test {
protected:
    unified_world w;
    void make(const std::vector<float>& coords, const std::vector<std::vector<double>>& keys)
    {
        build_world(w, ref_make_data((int)keys.size(), 2, coords.data(), keys));
    }
    void TearDown() override { release_world(w); }
    obj_t* obj(int id) { return &w.data->obj_v[id - 1]; }
    std::vector<obj_t*> ids(std::initializer_list<int> l)
    {
        std::vector<obj_t*> v;
        for (int id : l)
            v.push_back(obj(id));
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(ExactFixture, KeywordHeldByNoObjectGivesNull)
{
    make({1, 1, 2, 2}, {{1}, {2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 9});
    for (int cost_tag = 1; cost_tag <= 8; cost_tag++)
        EXPECT_EQ(Unified_Approach(q, 1, cost_tag, &w.freq), nullptr) << cost_tag;
    ref_release_query(q);
}

/* Measure 5: the nearest holders A, B cost 3 + 5 = 8, and the pair C, D,
 * queued with bound 5.70, covers the query at exactly 8 too.  The pair
 * must not replace the answer. */
TEST_F(ExactFixture, PairCoveringAtExactlyTheBestCostKeepsTheAnswer)
{
    make({3, 0, 0, 4, 0, -4.5f, -3.5f, -4.5f}, {{1}, {2}, {1}, {2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    ASSERT_EQ(ref_cost(5, ids({3, 4}), q), 8.0);
    ASSERT_EQ(ref_opt_cost(w.data, q, 5), 8.0);
    obj_set_t* S = Unified_Approach(q, 1, 5, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({1, 2}));
    release_obj_set(S);
    ref_release_query(q);
}

/* Measure 1: the nearest holders A, B cost 5 + 6 = 11.  For the pair Y, Z
 * (distance 5) the owner X at distance 6 covers the rest alone, and the
 * triple costs 6 + 5 = 11 as well: a triple at exactly the best cost
 * replaces the answer. */
TEST_F(ExactFixture, TripleCoveringAtExactlyTheBestCostReplacesTheAnswer)
{
    make({3, 4, -3, 4, 6, 0, 5, 2.5f, 5, -2.5f}, {{1}, {2, 3}, {1}, {2}, {3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    ASSERT_EQ(ref_cost(1, ids({1, 2}), q), 11.0);
    ASSERT_EQ(ref_cost(1, ids({3, 4, 5}), q), 11.0);
    ASSERT_EQ(ref_opt_cost(w.data, q, 1), 11.0);
    obj_set_t* S = Unified_Approach(q, 1, 1, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({3, 4, 5}));
    release_obj_set(S);
    ref_release_query(q);
}

/* EnumerateSubset completes the triple (o, o1, o2) with W.  A completion
 * costing exactly curCost leaves the answer alone; a cheaper one becomes
 * the answer, the triple's members and W only. */
TEST_F(ExactFixture, CompletionAtExactlyTheBestCostDoesNotReplace)
{
    /* o (4,0){1}, o1 (0,3){2}, o2 (0,-3){3}, W (1,0){4}: whole-number
     * distances, so every order of summation gives the same cost. */
    make({4, 0, 0, 3, 0, -3, 1, 0}, {{1}, {2}, {3}, {4}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3, 4});
    tri_t tri_v = {obj(1), obj(2), obj(3)};
    for (int cost_tag : {1, 3, 7}) {
        double completion = ref_cost(cost_tag, ids({1, 2, 3, 4}), q);
        for (double slack : {0.0, 0.25}) {
            obj_set_t* O_t = alloc_obj_set();
            add_obj_set_entry(obj(4), O_t);
            psi_t* psi_v = alloc_psi();
            add_psi_entry(psi_v, 4);
            obj_set_t* curSet = alloc_obj_set();
            obj_set_t* before = curSet;
            double curCost = completion + slack;
            EnumerateSubset(cost_tag, O_t, psi_v, &tri_v, q, curSet, curCost,
                            calc_dist_obj(obj(2), obj(3)));
            if (slack == 0.0) {
                EXPECT_EQ(curSet, before) << "measure " << cost_tag;
                EXPECT_EQ(curCost, completion);
            } else {
                EXPECT_EQ(sorted_members(curSet), ids({1, 2, 3, 4})) << "measure " << cost_tag;
                EXPECT_TRUE(ref_cost_eq(curCost, completion));
            }
            release_obj_set(curSet);
            release_psi(psi_v);
            release_obj_set(O_t);
        }
    }
    ref_release_query(q);
}

/* Measure 2: the pair (2,0){1}, (-2,0){2} is 4 apart, at least both
 * members' distances, so it is first completed with the query-location
 * object as owner; the recorded answer holds only data objects. */
TEST_F(ExactFixture, QueryLocationOwnerNeverEntersTheAnswer)
{
    make({2, 0, -2, 0, 0, 1}, {{1}, {2}, {3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    obj_set_t* curSet = alloc_obj_set();
    double curCost = 100;
    LoopObjPair(2, q, obj(1), obj(2), 2.0, curSet, curCost);
    EXPECT_EQ(sorted_members(curSet), ids({1, 2, 3}));
    EXPECT_TRUE(all_from_data(ref_set_of(curSet), w.data));
    EXPECT_EQ(curCost, 4.0);
    release_obj_set(curSet);

    obj_set_t* S = Unified_Approach(q, 1, 2, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({1, 2, 3}));
    EXPECT_EQ(ref_cost(2, ref_set_of(S), q), ref_opt_cost(w.data, q, 2));
    release_obj_set(S);
    ref_release_query(q);
}

/* A pair with no holder of the missing keywords in its lens changes nothing. */
TEST_F(ExactFixture, PairWithoutMissingKeywordsInItsLensChangesNothing)
{
    make({1, 0, -1, 0, 9, 9}, {{1}, {2}, {3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    for (int cost_tag : {1, 2, 3, 5, 6, 7}) {
        obj_set_t* curSet = alloc_obj_set();
        obj_set_t* before = curSet;
        double curCost = 1000;
        LoopObjPair(cost_tag, q, obj(1), obj(2), 1.0, curSet, curCost);
        EXPECT_EQ(curSet, before) << "measure " << cost_tag;
        EXPECT_EQ(curCost, 1000.0);
        release_obj_set(curSet);
    }
    ref_release_query(q);
}

} // namespace
