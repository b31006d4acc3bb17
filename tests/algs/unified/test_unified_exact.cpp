/*
 * The exact unified search against the brute-force optimum on random small
 * instances and place data under measures 1 to 7, its nearest-neighbour answers under
 * measures 4 and 8, and hand-built instances whose ties decide the answer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cost.h"
#include "gazetteer_data.h"
#include "geometry.h"
#include "records.h"
#include "unified.h"
#include "unified_fixture.h"

namespace {

/* The nearest-neighbour answer as the bounds computation builds it. */
std::vector<obj_t*> sorted_members_of(std::vector<obj_t*> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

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

/* A family of random instances: dataset shape and query sizes. */
struct family {
    const char* why;
    ref_gen_t shape;
    int key_min; /* query keywords key_min .. key_min + key_span - 1 */
    int key_span;
};

/* Coarse grid, up to three keywords per object, 2 to 5 query keywords:
 * shared locations, equal distances, objects covering the query alone. */
const family MIXED = {"ties and multi-keyword objects", small_shape(40, 5, 5, 3), 2, 4};
/* Distinct distances, two keywords per object, 3 to 5 query keywords, so no
 * object covers a query alone. */
const family DISTINCT = {"distinct distances", small_shape(50, 0, 6, 2), 3, 3};
/* As DISTINCT but on a grid: equal distances and shared locations. */
const family GRID = {"equal distances", small_shape(50, 8, 6, 2), 3, 3};

struct exact_case {
    int cost_tag;
    const family* exact_on; /* family on which the optimum is required; null: none */
};

/* Runs 300 instances of the family and checks every answer: it covers the
 * query with distinct dataset objects, costs no less than the optimum and no
 * more than the nearest-neighbour answer, and, when required, costs exactly
 * the optimum. */
void check_family(int cost_tag, const family& f, bool require_optimum)
{
    int instances = 0;
    for (unsigned seed = 1; seed <= 15; seed++) {
        unified_world w;
        build_world(w, ref_random_data(seed * 31 + cost_tag, f.shape));
        for (int t = 0; t < 20; t++, instances++) {
            query_t* q = ref_random_query(seed * 977 + t, w.data, f.shape,
                                          f.key_min + t % f.key_span);
            double LB = 0, UB = 0;
            release_obj_set(comp_bounds(cost_tag, q, LB, UB));
            obj_set_t* S = Unified_Approach(q, 1, cost_tag, &w.freq);
            ASSERT_NE(S, nullptr);
            std::vector<obj_t*> got = ref_set_of(S);
            double cost = ref_cost(cost_tag, got, q);
            double opt = ref_opt_cost(w.data, q, cost_tag);
            EXPECT_TRUE(ref_covers(got, q)) << "seed " << seed << " query " << t;
            EXPECT_FALSE(has_repeats(got));
            EXPECT_TRUE(all_from_data(got, w.data));
            EXPECT_TRUE(cost >= opt || ref_cost_eq(cost, opt)) << "below the optimum";
            EXPECT_TRUE(cost <= UB || ref_cost_eq(cost, UB)) << "above the nearest-neighbour cost";
            if (require_optimum) {
                EXPECT_TRUE(ref_cost_eq(cost, opt))
                    << f.why << ", seed " << seed << " query " << t << ": cost " << cost
                    << ", optimum " << opt;
            }
            release_obj_set(S);
            ref_release_query(q);
        }
        release_world(w);
    }
    EXPECT_EQ(instances, 300);
}

class ExactRandom : public ::testing::TestWithParam<exact_case> {};

/* Under every measure the answers on the mixed family stay between the
 * optimum and the nearest-neighbour cost (the known deviations below keep
 * them from the optimum on some instances).  Measures 1 and 7 reach the
 * optimum on every instance with distinct distances, measure 2 also with
 * equal distances and shared locations. */
TEST_P(ExactRandom, OptimalWhereRequiredAndBoundedEverywhere)
{
    const exact_case c = GetParam();
    check_family(c.cost_tag, MIXED, false);
    if (c.exact_on != NULL)
        check_family(c.cost_tag, *c.exact_on, true);
}

INSTANTIATE_TEST_SUITE_P(Measures, ExactRandom,
                         ::testing::Values(exact_case{1, &DISTINCT}, exact_case{2, &GRID},
                                           exact_case{3, NULL}, exact_case{5, NULL},
                                           exact_case{6, NULL}, exact_case{7, &DISTINCT}),
                         [](const ::testing::TestParamInfo<exact_case>& i) {
                             return "Measure" + std::to_string(i.param.cost_tag);
                         });

/* Place data (ascending keyword ids, a country keyword held by a whole
 * cluster, co-located places, degrees and [0, 1]): under measures 1 to 3
 * and 5 to 7 the answers cover the query with distinct objects and lie
 * between the optimum and the nearest-neighbour cost. */
TEST(ExactPlaceData, BetweenOptimumAndNearestNeighbours)
{
    const int measures[] = {1, 2, 3, 5, 6, 7};
    for (unsigned seed = 1; seed <= 14; seed++) {
        unified_world w;
        build_world(w, ref_gazetteer_data(seed, 30 + (int)(seed * 41 % 150), seed % 2 == 0));
        for (int t = 0; t < 6; t++) {
            int measure = measures[t];
            query_t* q = ref_gazetteer_query(seed * 977 + t, w.data, 2 + (int)((seed + t) % 4));
            double LB = 0, UB = 0;
            release_obj_set(comp_bounds(measure, q, LB, UB));
            obj_set_t* S = Unified_Approach(q, 1, measure, &w.freq);
            ASSERT_NE(S, nullptr);
            std::vector<obj_t*> got = ref_set_of(S);
            double cost = ref_cost(measure, got, q);
            double opt = ref_opt_cost(w.data, q, measure);
            EXPECT_TRUE(ref_covers(got, q)) << "seed " << seed << " measure " << measure;
            EXPECT_FALSE(has_repeats(got)) << "seed " << seed << " measure " << measure;
            EXPECT_TRUE(cost >= opt || ref_cost_eq(cost, opt)) << "seed " << seed << " measure " << measure;
            EXPECT_TRUE(cost <= UB || ref_cost_eq(cost, UB)) << "seed " << seed << " measure " << measure;
            release_obj_set(S);
            ref_release_query(q);
        }
        release_world(w);
    }
}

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
                if (cost_tag == 4) {
                    EXPECT_EQ(S->obj_n, (int)ref_query_keys(q).size());
                }
                EXPECT_TRUE(ref_cost_eq(ref_cost(4, ref_set_of(S), q), ref_opt_cost(w.data, q, 4)));
                release_obj_set(S);
            }
            ref_release_query(q);
        }
        release_world(w);
    }
}

/* Hand-placed worlds; the query location is the origin unless said otherwise. */
class ExactFixture : public HandWorld {};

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

/* Measure 2 completes a triple within the owner's distance, not the pair's:
 * seen from (-10,0), W (-1.7,0){4} is nearer than the pair o1 (0,1){1},
 * o2 (0,-1){2}, which is 2 apart, and than the owner o (1.7,0){3}, which
 * lies 3.4 from W. */
TEST_F(ExactFixture, MeasureTwoCompletesWithinTheOwnersDistance)
{
    make({0, 1, 0, -1, 1.7f, 0, -1.7f, 0}, {{1}, {2}, {3}, {4}});
    float at[2] = {-10, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3, 4});
    obj_set_t* curSet = alloc_obj_set();
    double curCost = 100;
    LoopObjPair(2, q, obj(1), obj(2), 0.0, curSet, curCost);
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

/* ---- Known deviations ------------------------------------------------
 * Instances on which the search, built as designed, misses the optimum.
 * Each test pins the recorded answer next to the brute-force optimum. */

/* A single object covering the query is never a candidate: every pair with
 * it is skipped because its keywords contain the other's, so unless it is
 * the nearest-neighbour answer it is never found.  A (1,0){1} and B (0,1){2}
 * are the nearest holders; C (1.2,0){1,2} alone is cheaper. */
TEST_F(ExactFixture, KnownDeviation_SingleObjectOptimumIsNeverACandidate)
{
    make({1, 0, 0, 1, 1.2f, 0}, {{1}, {2}, {1, 2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    for (int cost_tag : {1, 2, 3, 5, 6, 7}) {
        obj_set_t* S = Unified_Approach(q, 1, cost_tag, &w.freq);
        EXPECT_EQ(sorted_members(S), ids({1, 2})) << "measure " << cost_tag;
        EXPECT_GT(ref_cost(cost_tag, ref_set_of(S), q), ref_cost(cost_tag, ids({3}), q));
        EXPECT_LE(ref_opt_cost(w.data, q, cost_tag), ref_cost(cost_tag, ids({3}), q));
        release_obj_set(S);
    }
    ref_release_query(q);
}

/* P (1,0){1} and Q (1,0){2} share a location at distance LB = 1: their
 * distance 0 equals LB - dmin, which only measure 2 admits.  The nearest
 * holders A' (-1,0){1} or P, and B (0,0.75){2}, stay the answer elsewhere. */
TEST_F(ExactFixture, KnownDeviation_PairAtExactlyTheLowerBoundReachIsNeverQueued)
{
    make({-1, 0, 1, 0, 1, 0, 0, 0.75f}, {{1}, {1}, {2}, {2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    obj_set_t* S = Unified_Approach(q, 1, 2, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({2, 3})) << "measure 2 admits the pair";
    release_obj_set(S);
    for (int cost_tag : {1, 5, 6, 7}) {
        S = Unified_Approach(q, 1, cost_tag, &w.freq);
        EXPECT_EQ(sorted_members(S), sorted_members_of(nn_answer(cost_tag, q, true)))
            << "measure " << cost_tag;
        EXPECT_TRUE(ref_cost_eq(ref_opt_cost(w.data, q, cost_tag), ref_cost(cost_tag, ids({2, 3}), q)));
        EXPECT_GT(ref_cost(cost_tag, ref_set_of(S), q), ref_opt_cost(w.data, q, cost_tag));
        release_obj_set(S);
    }
    ref_release_query(q);
}

/* Under measures 5 and 6 a closer object can lower the cost of a set that
 * already covers the query, but a covering pair is only costed, never
 * extended.  P (4,2){1,2} and Q (4,-2){3} cover; C (3,0){1} is closer and
 * within the pair's distance of both; A (-2.5,0){1} is the nearest holder
 * of keyword 1. */
TEST_F(ExactFixture, KnownDeviation_CoveringPairIsNeverJoinedByACloserObject)
{
    make({4, 2, 4, -2, 3, 0, -2.5f, 0}, {{1, 2}, {3}, {1}, {1}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    for (int cost_tag : {5, 6}) {
        obj_set_t* S = Unified_Approach(q, 1, cost_tag, &w.freq);
        EXPECT_EQ(sorted_members(S), ids({1, 2})) << "measure " << cost_tag;
        EXPECT_TRUE(ref_cost_eq(ref_opt_cost(w.data, q, cost_tag), ref_cost(cost_tag, ids({1, 2, 3}), q)));
        EXPECT_GT(ref_cost(cost_tag, ref_set_of(S), q), ref_opt_cost(w.data, q, cost_tag));
        release_obj_set(S);
    }
    ref_release_query(q);
}

/* Measure 3 queues a pair only when curCost - LB exceeds its distance, a
 * bound that does not hold for sums: A (1,0){1} with X (-10.5,0){2,3} sums
 * to 11.5 against 12 for the nearest holders A, B (0,1){2}, C (0,-10){3},
 * but the pair is 11.5 apart and curCost - LB is 2. */
TEST_F(ExactFixture, KnownDeviation_SumPairFartherApartThanCostAboveLowerBound)
{
    make({1, 0, 0, 1, 0, -10, -10.5f, 0}, {{1}, {2}, {3}, {2, 3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    obj_set_t* S = Unified_Approach(q, 1, 3, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({1, 2, 3}));
    EXPECT_EQ(ref_opt_cost(w.data, q, 3), ref_cost(3, ids({1, 4}), q));
    EXPECT_GT(ref_cost(3, ref_set_of(S), q), ref_opt_cost(w.data, q, 3));
    release_obj_set(S);
    ref_release_query(q);
}

/* Under the sum measures the nearest-neighbour answer is costed with its
 * repeats: A (1,0){1,2} counts twice, so curCost starts at 3 instead of 2,
 * and the covering pair A, X (1.1,0){1,3} at 2.1 replaces it, while the
 * pair A, D (-1,0){3}, 2 apart and so not below curCost - LB = 2, is never
 * queued.  The nearest-neighbour answer without repeats was optimal. */
TEST_F(ExactFixture, KnownDeviation_NearestNeighbourAnswerCostedWithRepeats)
{
    make({1, 0, -1, 0, 1.1f, 0}, {{1, 2}, {3}, {1, 3}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    obj_set_t* S = Unified_Approach(q, 1, 3, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({1, 3}));
    EXPECT_EQ(ref_opt_cost(w.data, q, 3), ref_cost(3, ids({1, 2}), q));
    EXPECT_GT(ref_cost(3, ref_set_of(S), q), ref_opt_cost(w.data, q, 3));
    release_obj_set(S);
    ref_release_query(q);
}

/* Measure 3 bounds the owner by r_max = curCost - d_o1_q - d_o2_q, which
 * counts the owner as a third member: an owner that is a pair member is cut
 * off once curCost has fallen.  From (61.3075,60.3081) with keywords
 * 5 4 1 3 6: P1 (82.1482,31.6952){1,3} at 35.40, P2 (74.2107,76.5085){5,6}
 * at 20.71, C (51.5957,93.5719){4} at 34.65, F (94.9852,45.0360){4} at
 * 36.98.  The pair P1, P2 with owner F sets curCost to 93.09; the optimum
 * P1, P2, C would come from the pair P1, C with owner P1 (35.40), but r_max
 * is then 93.09 - 35.40 - 34.65 = 23.04. */
TEST_F(ExactFixture, KnownDeviation_SumBandExcludesAnOwnerThatIsAPairMember)
{
    make({82.1482f, 31.6952f, 74.2107f, 76.5085f, 51.5957f, 93.5719f, 94.9852f, 45.0360f},
         {{1, 3}, {5, 6}, {4}, {4}});
    float at[2] = {61.3075f, 60.3081f};
    query_t* q = ref_make_query(2, at, {5, 4, 1, 3, 6});
    obj_set_t* S = Unified_Approach(q, 1, 3, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({1, 2, 4}));
    EXPECT_EQ(ref_opt_cost(w.data, q, 3), ref_cost(3, ids({1, 2, 3}), q));
    EXPECT_GT(ref_cost(3, ref_set_of(S), q), ref_opt_cost(w.data, q, 3));
    release_obj_set(S);
    ref_release_query(q);
}

/* Measures 3 and 7 stop the owner walk at the first owner that covers the
 * rest alone.  From (7,7) with keywords 2 5 3 1: A (6,6){2}, B (5,6){5},
 * C (6,4){3,6,1} and D (6,4){2,4,6} at C's place.  For the pair B, C the
 * heap yields D before C (equal distances); D covers keyword 2 alone, the
 * triple B, C, D (10.80) replaces the nearest-neighbour answer, costed
 * 12.21 with C twice, and the walk ends before C is completed with A
 * (9.05, the optimum and the nearest-neighbour answer without repeats). */
TEST_F(ExactFixture, KnownDeviation_WalkEndsAtAnOwnerCoveringTheRestAlone)
{
    make({6, 6, 5, 6, 6, 4, 6, 4}, {{2}, {5}, {3, 6, 1}, {4, 2, 6}});
    float at[2] = {7, 7};
    query_t* q = ref_make_query(2, at, {2, 5, 3, 1});
    obj_set_t* S = Unified_Approach(q, 1, 7, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({2, 3, 4}));
    EXPECT_TRUE(ref_cost_eq(ref_opt_cost(w.data, q, 7), ref_cost(7, ids({1, 2, 3}), q)));
    EXPECT_GT(ref_cost(7, ref_set_of(S), q), ref_opt_cost(w.data, q, 7));
    release_obj_set(S);
    ref_release_query(q);
}

} // namespace
