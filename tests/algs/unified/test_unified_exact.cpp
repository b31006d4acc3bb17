/*
 * The exact unified search against the brute-force optimum on random small
 * instances and place data under every measure, and hand-built instances:
 * ties that decide the answer, and the smallest worlds of each way the pair
 * framework once missed the optimum.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cost.h"
#include "gazetteer_data.h"
#include "geometry.h"
#include "records.h"
#include "test_tree.h"
#include "unified.h"
#include "unified_fixture.h"

namespace {

/* The nearest-neighbour answer as the bounds computation builds it, each
 * object once. */
std::vector<obj_t*> nn_answer(int measure, query_t* q)
{
    double LB = 0, UB = 0;
    obj_set_t* nn = comp_bounds(&test_mem, &test_tree, measure, q, LB, UB);
    remove_identical_obj(nn);
    std::vector<obj_t*> v = ref_set_of(nn);
    release_obj_set(nn);
    return v;
}

/* A family of random instances: dataset shape and query sizes. */
struct family {
    const char* why;
    ref_gen_t shape;
    int key_min; /* query keywords key_min .. key_min + key_span - 1 */
    int key_span;
};

const family FAMILIES[] = {
    /* Coarse grid, up to three keywords per object, 2 to 5 query keywords:
     * shared locations, equal distances, objects covering the query alone. */
    {"ties and multi-keyword objects", small_shape(40, 5, 5, 3), 2, 4},
    /* Distinct distances, two keywords per object, 3 to 5 query keywords. */
    {"distinct distances", small_shape(50, 0, 6, 2), 3, 3},
    /* As above on a grid: equal distances and shared locations. */
    {"equal distances", small_shape(50, 8, 6, 2), 3, 3},
};

/* Runs 100 instances of each family and checks every answer: it covers the
 * query with distinct dataset objects and costs exactly the optimum. */
void check_families(int measure)
{
    int instances = 0;
    for (const family& f : FAMILIES) {
        for (unsigned seed = 1; seed <= 5; seed++) {
            unified_world w;
            build_world(w, ref_random_data(&test_mem, seed * 31 + measure, f.shape));
            for (int t = 0; t < 20; t++, instances++) {
                query_t* q = ref_random_query(seed * 977 + t, w.data, f.shape,
                                              f.key_min + t % f.key_span);
                obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 1, measure, &w.freq);
                ASSERT_NE(S, nullptr);
                std::vector<obj_t*> got = ref_set_of(S);
                double cost = ref_cost(measure, got, q);
                double opt = ref_opt_cost(w.data, q, measure);
                EXPECT_TRUE(ref_is_answer(got, q)) << "seed " << seed << " query " << t;
                EXPECT_TRUE(all_from_data(got, w.data));
                EXPECT_TRUE(ref_cost_eq(cost, opt))
                    << f.why << ", seed " << seed << " query " << t << ": cost " << cost
                    << ", optimum " << opt;
                release_obj_set(S);
                ref_release_query(q);
            }
            release_world(w);
        }
    }
    EXPECT_EQ(instances, 300);
}

class ExactRandom : public ::testing::TestWithParam<int> {};

TEST_P(ExactRandom, OptimalOnEveryInstance) { check_families(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Measures, ExactRandom, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "Measure" + std::to_string(i.param);
                         });

/* Place data (ascending keyword ids, a country keyword held by a whole
 * cluster, co-located places, degrees and [0, 1]): under every measure the
 * answers cover the query with distinct objects at the optimum cost. */
TEST(ExactPlaceData, OptimalUnderEveryMeasure)
{
    for (unsigned seed = 1; seed <= 14; seed++) {
        unified_world w;
        build_world(w, ref_gazetteer_data(&test_mem, seed, 30 + (int)(seed * 41 % 150), seed % 2 == 0));
        for (int t = 0; t < 6; t++) {
            query_t* q = ref_gazetteer_query(seed * 977 + t, w.data, 2 + (int)((seed + t) % 4));
            for (int measure = 1; measure <= 8; measure++) {
                obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 1, measure, &w.freq);
                ASSERT_NE(S, nullptr);
                std::vector<obj_t*> got = ref_set_of(S);
                double cost = ref_cost(measure, got, q);
                double opt = ref_opt_cost(w.data, q, measure);
                EXPECT_TRUE(ref_is_answer(got, q)) << "seed " << seed << " measure " << measure;
                EXPECT_TRUE(ref_cost_eq(cost, opt)) << "seed " << seed << " query " << t << " measure "
                                                    << measure << ": cost " << cost << ", optimum " << opt;
                release_obj_set(S);
            }
            ref_release_query(q);
        }
        release_world(w);
    }
}

/* Measure 4 keeps the nearest-neighbour answer as built, each object once
 * however many keywords it is nearest for; measure 8, whose cost is always
 * the sum, returns the optimal sum cover. */
TEST(ExactNearestNeighbour, MeasureFourKeepsItAndMeasureEightIsTheSumOptimum)
{
    const ref_gen_t shape = small_shape(60, 4, 4, 3);
    for (unsigned seed = 1; seed <= 6; seed++) {
        unified_world w;
        build_world(w, ref_random_data(&test_mem, seed, shape));
        for (int t = 0; t < 15; t++) {
            query_t* q = ref_random_query(seed * 101 + t, w.data, shape, 2 + t % 3);
            obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 1, 4, &w.freq);
            ASSERT_NE(S, nullptr);
            EXPECT_EQ(ref_set_of(S), nn_answer(4, q));
            release_obj_set(S);
            S = Unified_Approach(&test_mem, &test_tree, q, 1, 8, &w.freq);
            ASSERT_NE(S, nullptr);
            EXPECT_TRUE(ref_cost_eq(ref_cost(8, ref_set_of(S), q), ref_opt_cost(w.data, q, 3)));
            release_obj_set(S);
            ref_release_query(q);
        }
        release_world(w);
    }
}

/* Hand-placed worlds; the query location is the origin unless said otherwise. */
class ExactFixture : public HandWorld {
protected:
    pair_scratch_t scratch; /* the pair loop's working lists */
};

TEST_F(ExactFixture, KeywordHeldByNoObjectGivesNull)
{
    make({1, 1, 2, 2}, {{1}, {2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 9});
    for (int measure = 1; measure <= 8; measure++)
        EXPECT_EQ(Unified_Approach(&test_mem, &test_tree, q, 1, measure, &w.freq), nullptr) << measure;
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
    obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 1, 5, &w.freq);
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
    obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 1, 1, &w.freq);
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
    for (int measure : {1, 3, 7}) {
        double completion = ref_cost(measure, ids({1, 2, 3, 4}), q);
        for (double slack : {0.0, 0.25}) {
            obj_set_t* O_t = alloc_obj_set(&test_mem);
            add_obj_set_entry(obj(4), O_t);
            psi_t* psi_v = alloc_psi(&test_mem);
            add_psi_entry(psi_v, 4);
            obj_set_t* curSet = alloc_obj_set(&test_mem);
            obj_set_t* before = curSet;
            double curCost = completion + slack;
            EnumerateSubset(&test_mem, measure, O_t, psi_v, &tri_v, q, curSet, curCost,
                            calc_dist_obj(obj(2), obj(3), test_tree.dim));
            if (slack == 0.0) {
                EXPECT_EQ(curSet, before) << "measure " << measure;
                EXPECT_EQ(curCost, completion);
            } else {
                EXPECT_EQ(sorted_members(curSet), ids({1, 2, 3, 4})) << "measure " << measure;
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
    obj_set_t* curSet = alloc_obj_set(&test_mem);
    double curCost = 100;
    LoopObjPair(&test_mem, &test_tree, 2, q, obj(1), obj(2), 2.0, curSet, curCost, &scratch);
    EXPECT_EQ(sorted_members(curSet), ids({1, 2, 3}));
    EXPECT_TRUE(all_from_data(ref_set_of(curSet), w.data));
    EXPECT_EQ(curCost, 4.0);
    release_obj_set(curSet);

    obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 1, 2, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({1, 2, 3}));
    EXPECT_EQ(ref_cost(2, ref_set_of(S), q), ref_opt_cost(w.data, q, 2));
    release_obj_set(S);
    ref_release_query(q);
}

/* Measure 2 completes a triple within the owner's distance, not the pair's:
 * seen from (-10,0), W (-1.7,0){4} is nearer than the pair o1 (0,1){1},
 * o2 (0,-1){2}, which is 2 apart, and than the owner o (1.7,0){3}, which
 * lies 3.4 from W. */
TEST_F(ExactFixture, MeasureTwoCompletesWithinTheOwnersDistance)
{
    make({0, 1, 0, -1, 1.7f, 0, -1.7f, 0}, {{1}, {2}, {3}, {4}});
    float at[2] = {-10, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3, 4});
    obj_set_t* curSet = alloc_obj_set(&test_mem);
    double curCost = 100;
    LoopObjPair(&test_mem, &test_tree, 2, q, obj(1), obj(2), 0.0, curSet, curCost, &scratch);
    EXPECT_EQ(sorted_members(curSet), ids({1, 2, 3, 4}));
    EXPECT_TRUE(ref_cost_eq(curCost, ref_cost(2, ids({1, 2, 3, 4}), q)));
    release_obj_set(curSet);
    ref_release_query(q);
}

/* A pair with no holder of the missing keywords in its lens changes nothing. */
TEST_F(ExactFixture, PairWithoutMissingKeywordsInItsLensChangesNothing)
{
    make({1, 0, -1, 0, 9, 9}, {{1}, {2}, {3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    for (int measure : {1, 2, 3, 5, 6, 7}) {
        obj_set_t* curSet = alloc_obj_set(&test_mem);
        obj_set_t* before = curSet;
        double curCost = 1000;
        LoopObjPair(&test_mem, &test_tree, measure, q, obj(1), obj(2), 1.0, curSet, curCost, &scratch);
        EXPECT_EQ(curSet, before) << "measure " << measure;
        EXPECT_EQ(curCost, 1000.0);
        release_obj_set(curSet);
    }
    ref_release_query(q);
}

/* ---- Answers the pair framework once missed ----------------------------
 * Each world is the smallest found for one way of losing the optimum (the
 * note above each says which); the search must return the optimum. */

class ExactMended : public ExactFixture {
protected:
    /* Under each measure the answer covers the query at the optimum cost. */
    void expect_optimum(query_t* q, std::initializer_list<int> measures)
    {
        for (int measure : measures) {
            obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 1, measure, &w.freq);
            ASSERT_NE(S, nullptr);
            std::vector<obj_t*> got = ref_set_of(S);
            EXPECT_TRUE(ref_is_answer(got, q)) << "measure " << measure;
            EXPECT_TRUE(ref_cost_eq(ref_cost(measure, got, q), ref_opt_cost(w.data, q, measure)))
                << "measure " << measure << ": cost " << ref_cost(measure, got, q)
                << ", optimum " << ref_opt_cost(w.data, q, measure);
            release_obj_set(S);
        }
    }
};

/* A single object covering the query forms no pair (its keywords contain
 * any partner's).  A (1,0){1} and B (0,1){2} are the nearest holders;
 * C (1.2,0){1,2} alone is cheaper (under measure 6, C with A is cheaper
 * still). */
TEST_F(ExactMended, SingleObjectCoveringTheQuery)
{
    make({1, 0, 0, 1, 1.2f, 0}, {{1}, {2}, {1, 2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    ASSERT_LT(ref_cost(1, ids({3}), q), ref_cost(1, ids({1, 2}), q));
    expect_optimum(q, {1, 2, 3, 5, 6, 7, 8});
    ref_release_query(q);
}

/* P (1,0){1} and Q (1,0){2} share a location at distance LB = 1: their
 * distance 0 equals LB - dmin, the least a pair can have.  The nearest
 * holders A' (-1,0){1} or P, and B (0,0.75){2}, are costlier. */
TEST_F(ExactMended, CoLocatedPairAtTheLowerBound)
{
    make({-1, 0, 1, 0, 1, 0, 0, 0.75f}, {{1}, {1}, {2}, {2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    expect_optimum(q, {1, 2, 3, 5, 6, 7, 8});
    ref_release_query(q);
}

/* The same bound in floating point: P (3,3){1} lies on the line from the
 * query location to Q (4,4){2}, so d(P,Q) = LB - d(P) exactly, but the
 * computed distances miss it by one unit in the last place.  The nearest
 * holder A (-3,0){1} makes the nearest-neighbour answer costlier. */
TEST_F(ExactMended, PairInLineWithTheQueryLocation)
{
    make({3, 3, 4, 4, -3, 0}, {{1}, {2}, {1}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    expect_optimum(q, {1, 2, 3, 5, 6, 7, 8});
    ref_release_query(q);
}

/* Under measures 5 and 6 a closer object can lower the cost of a covering
 * pair.  P (4,2){1,2} and Q (4,-2){3} cover; C (3,0){1} is closer and
 * within the pair's distance of both; A (-2.5,0){1} is the nearest holder
 * of keyword 1. */
TEST_F(ExactMended, CoveringPairJoinedByACloserObject)
{
    make({4, 2, 4, -2, 3, 0, -2.5f, 0}, {{1, 2}, {3}, {1}, {1}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    ASSERT_LT(ref_opt_cost(w.data, q, 5), ref_cost(5, ids({1, 2}), q));
    expect_optimum(q, {5, 6});
    ref_release_query(q);
}

/* Under measure 6 a nearer member may hold only keywords of its partner:
 * X (2,0){1,2} covers alone at 2, C (1,0){1} with it costs max(1, 1).
 * A (-0.9,0){1} is the nearest holder of keyword 1. */
TEST_F(ExactMended, NearerMemberWithoutOwnKeywordsUnderMinMax2)
{
    make({2, 0, 1, 0, -0.9f, 0}, {{1, 2}, {1}, {1}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    ASSERT_EQ(ref_opt_cost(w.data, q, 6), ref_cost(6, ids({1, 2}), q));
    expect_optimum(q, {5, 6});
    ref_release_query(q);
}

/* The same under measure 5, where that member is one end of the diameter:
 * E (5,0){1} and A (10,0){1,2} are 5 apart, B (9.9,0.5){3} lies between
 * them; {E, A, B} costs 5 + 5 against 9.91 + 0.51 for {A, B}.  C (0,-6){3}
 * is the nearest holder of keyword 3. */
TEST_F(ExactMended, NearerMemberWithoutOwnKeywordsUnderMinMax)
{
    make({5, 0, 10, 0, 9.9f, 0.5f, 0, -6}, {{1}, {1, 2}, {3}, {3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    ASSERT_TRUE(ref_cost_eq(ref_opt_cost(w.data, q, 5), ref_cost(5, ids({1, 2, 3}), q)));
    expect_optimum(q, {5, 6});
    ref_release_query(q);
}

/* Measure 3 once queued a pair only when curCost - LB exceeded its
 * distance, which does not bound sums: A (1,0){1} with X (-10.5,0){2,3}
 * sums to 11.5 against 12 for the nearest holders A, B (0,1){2},
 * C (0,-10){3}, but the pair is 11.5 apart and curCost - LB is 2. */
TEST_F(ExactMended, SumPairFartherApartThanCostAboveLowerBound)
{
    make({1, 0, 0, 1, 0, -10, -10.5f, 0}, {{1}, {2}, {3}, {2, 3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    ASSERT_EQ(ref_opt_cost(w.data, q, 3), ref_cost(3, ids({1, 4}), q));
    expect_optimum(q, {3, 8});
    ref_release_query(q);
}

/* The nearest-neighbour answer lists A (1,0){1,2} twice; costed so, it
 * started at 3 instead of 2 and the covering pair A, X (1.1,0){1,3} at 2.1
 * replaced it.  D (-1,0){3} completes the optimum {A, D}. */
TEST_F(ExactMended, NearestNeighbourAnswerCostedWithoutRepeats)
{
    make({1, 0, -1, 0, 1.1f, 0}, {{1, 2}, {3}, {1, 3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    ASSERT_EQ(ref_opt_cost(w.data, q, 3), ref_cost(3, ids({1, 2}), q));
    expect_optimum(q, {3, 7, 8});
    ref_release_query(q);
}

/* Under measure 3 the owner band r_max = curCost - d_o1_q - d_o2_q counts
 * the owner as a third member and cut off an owner that is a pair member.
 * From (61.3075,60.3081) with keywords 5 4 1 3 6: P1 (82.1482,31.6952){1,3}
 * at 35.40, P2 (74.2107,76.5085){5,6} at 20.71, C (51.5957,93.5719){4} at
 * 34.65, F (94.9852,45.0360){4} at 36.98.  The pair P1, P2 with owner F
 * sets curCost to 93.09; the optimum P1, P2, C comes from the pair P1, C
 * with owner P1 (35.40), above 93.09 - 35.40 - 34.65 = 23.04. */
TEST_F(ExactMended, SumOwnerThatIsAPairMember)
{
    make({82.1482f, 31.6952f, 74.2107f, 76.5085f, 51.5957f, 93.5719f, 94.9852f, 45.0360f},
         {{1, 3}, {5, 6}, {4}, {4}});
    float at[2] = {61.3075f, 60.3081f};
    query_t* q = ref_make_query(2, at, {5, 4, 1, 3, 6});
    ASSERT_EQ(ref_opt_cost(w.data, q, 3), ref_cost(3, ids({1, 2, 3}), q));
    expect_optimum(q, {3, 8});
    ref_release_query(q);
}

/* Under the sums an owner covering the rest alone no longer ends the walk
 * at once.  From (7,7) with keywords 2 5 3 1: A (6,6){2}, B (5,6){5},
 * C (6,4){3,6,1} and D (6,4){2,4,6} at C's place.  For the pair B, C the
 * heap yields D before C (equal distances); D covers keyword 2 alone, the
 * triple B, C, D costs 10.80, and the walk must still reach C, completed
 * with A (9.05, the optimum). */
TEST_F(ExactMended, OwnerCoveringTheRestAloneBeforeAPairMember)
{
    make({6, 6, 5, 6, 6, 4, 6, 4}, {{2}, {5}, {3, 6, 1}, {4, 2, 6}});
    float at[2] = {7, 7};
    query_t* q = ref_make_query(2, at, {2, 5, 3, 1});
    ASSERT_TRUE(ref_cost_eq(ref_opt_cost(w.data, q, 7), ref_cost(7, ids({1, 2, 3}), q)));
    expect_optimum(q, {3, 7, 8});
    ref_release_query(q);
}

/* The same bound with coordinates in degrees, where each distance rounds its
 * float differences: from (-108.948616,55.6215134) with keywords 2 1 3,
 * A (-129.387985,-41.5968513){1} at LB = 99.34374, C (-124.160141,
 * -16.7556992){3} at 73.95844 and 25.38529 from A, 3.1e-6 short of
 * LB - d(C), so the pair A, C was never queued.  B (-121.266403,
 * -18.2797298){2} completes the optimum {A, B, C}; D (-127.325577,
 * -15.9418297){3}, the nearest holder of keyword 3, is costlier with A. */
TEST_F(ExactMended, PairShortOfTheLowerBoundByFloatRounding)
{
    make({-129.387985f, -41.5968513f, -121.266403f, -18.2797298f, -124.160141f, -16.7556992f,
          -127.325577f, -15.9418297f},
         {{1}, {2}, {3}, {3}});
    float at[2] = {-108.948616f, 55.6215134f};
    query_t* q = ref_make_query(2, at, {2, 1, 3});
    double LB = dist_obj_query(obj(1), q);
    ASSERT_LT(calc_dist_obj(obj(1), obj(3), test_tree.dim), LB - dist_obj_query(obj(3), q));
    for (int measure : {1, 5, 7})
        ASSERT_TRUE(ref_cost_eq(ref_opt_cost(w.data, q, measure), ref_cost(measure, ids({1, 2, 3}), q)))
            << "measure " << measure;
    expect_optimum(q, {1, 2, 3, 4, 5, 6, 7, 8});
    ref_release_query(q);
}

/* Under measure 5 a far member bounds the cost only through the closest
 * one, and rounding can put it above the cost.  The world above with D
 * replaced by E (-123.379692,-13.0191097){3}, nearer than C: the nearest
 * holders A, B, E cost 99.3437397, the optimum A, B, C 99.3437385, and
 * d(A) = LB = 99.3437416 exceeds both, so A lay outside the candidates'
 * disk and the pair A, C bound at LB was not queued. */
TEST_F(ExactMended, FarMemberAboveTheCostByFloatRounding)
{
    make({-129.387985f, -41.5968513f, -121.266403f, -18.2797298f, -124.160141f, -16.7556992f,
          -123.379692f, -13.0191097f},
         {{1}, {2}, {3}, {3}});
    float at[2] = {-108.948616f, 55.6215134f};
    query_t* q = ref_make_query(2, at, {2, 1, 3});
    double opt = ref_opt_cost(w.data, q, 5);
    ASSERT_TRUE(ref_cost_eq(opt, ref_cost(5, ids({1, 2, 3}), q)));
    ASSERT_LT(opt, ref_cost(5, ids({1, 2, 4}), q));
    ASSERT_GT(dist_obj_query(obj(1), q), ref_cost(5, ids({1, 2, 4}), q));
    expect_optimum(q, {1, 2, 3, 4, 5, 6, 7, 8});
    ref_release_query(q);
}

} // namespace
