/* Algorithms 6 and 7 against the brute-force reference on many random small
 * instances (grid locations give many equal distances) and on place data
 * (ascending keyword ids, cluster-wide keywords, co-located places, degrees
 * and [0, 1]), and the worked edge
 * cases of the owner walk: ties at the best cost, owners at exactly the best
 * cost, an empty ring between the bounds and a keyword nobody holds. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cost.h"
#include "costenum.h"
#include "costenum_world.h"
#include "gazetteer_data.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

ref_gen_t small_gen(unsigned seed)
{
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 12 + (int)(seed % 60);
    gen.grid = 4 + (int)(seed % 6);
    gen.step = 1.0f;
    gen.vocab = 6;
    gen.max_keys = 3;
    return gen;
}

double nn_cost(int measure, query_t* q)
{
    double LB = 0, UB = 0;
    obj_set_t* nn = comp_bounds(&test_mem, &test_tree, measure, q, LB, UB);
    release_obj_set(nn);
    return UB;
}

/* Runs one algorithm on random instances (place data when places is set) and
 * checks each answer against the reference optimum: equal when exact is set,
 * never below it otherwise, and never above the nearest-neighbour answer.
 * Returns the number of instances whose optimum is strictly cheaper than the
 * nearest-neighbour answer. */
int run_random_instances(int measure, int s_tag, int instances, bool exact, unsigned seed0,
                         bool places = false)
{
    int improvable = 0;
    for (int i = 0; i < instances; i++) {
        unsigned seed = seed0 + 97u * (unsigned)i + (unsigned)measure;
        ref_gen_t gen = small_gen(seed);
        int key_n = 2 + (int)(seed % 4);
        World w(places ? ref_gazetteer_data(&test_mem, seed, 20 + (int)(seed % 80), seed % 2 == 1)
                       : ref_random_data(&test_mem, seed, gen));
        query_t* q = places ? ref_gazetteer_query(seed + 1, w.data, key_n)
                            : ref_random_query(seed + 1, w.data, gen, key_n);
        double opt = ref_opt_cost(w.data, q, measure);
        double nn = nn_cost(measure, q);
        obj_set_t* ans = s_tag == 1 ? CostEnum_Exact(&test_mem, &test_stat, &test_tree, q, measure, 0) : CostEnum_Appro(&test_mem, &test_stat, &test_tree, q, measure);
        EXPECT_NE(ans, nullptr) << "seed " << seed;
        if (ans == NULL) {
            ref_release_query(q);
            continue;
        }
        std::vector<obj_t*> objs = checked_answer(ans, w, q);
        double cost = ref_cost(measure, objs, q);
        if (opt < nn && !ref_cost_eq(opt, nn))
            improvable++;
        if (exact) {
            EXPECT_TRUE(ref_cost_eq(cost, opt)) << "seed " << seed << " measure " << measure
                                                << ": cost " << cost << ", optimum " << opt;
        }
        EXPECT_TRUE(cost >= opt || ref_cost_eq(cost, opt)) << "seed " << seed << " below optimum";
        EXPECT_TRUE(cost <= nn || ref_cost_eq(cost, nn)) << "seed " << seed << " above the NN answer";
        release_obj_set(ans);
        ref_release_query(q);
    }
    return improvable;
}

TEST(CostEnumRandom, ExactMatchesTheOptimumUnderMeasures1And2)
{
    /* Many instances need more than the nearest-neighbour answer. */
    EXPECT_GT(run_random_instances(1, 1, 250, true, 1000), 100);
    EXPECT_GT(run_random_instances(2, 1, 250, true, 2000), 80);
}

TEST(CostEnumRandom, PlaceDataUnderEveryMeasure)
{
    EXPECT_GT(run_random_instances(1, 1, 60, true, 5000, true), 10);
    EXPECT_GT(run_random_instances(2, 1, 60, true, 6000, true), 10);
    for (int measure = 1; measure <= 8; measure++) {
        if (measure > 2)
            run_random_instances(measure, 1, 15, false, 7000, true);
        run_random_instances(measure, 2, 15, false, 8000, true);
    }
}

TEST(CostEnumRandom, ExactCoversAndStaysWithinBoundsUnderOtherMeasures)
{
    for (int measure = 3; measure <= 8; measure++)
        run_random_instances(measure, 1, 40, false, 3000);
}

TEST(CostEnumRandom, ApproximateCoversAndStaysWithinBoundsUnderEveryMeasure)
{
    for (int measure = 1; measure <= 8; measure++)
        run_random_instances(measure, 2, 50, false, 4000);
}

TEST(CostEnumCases, KeywordWithoutHolderYieldsNull)
{
    World w(points({1, 0, 0, 1}, {{1}, {2}}));
    query_t* q = query_at(0, 0, {1, 7});
    for (int measure = 1; measure <= 8; measure++) {
        EXPECT_EQ(CostEnum_Exact(&test_mem, &test_stat, &test_tree, q, measure, 0), nullptr);
        EXPECT_EQ(CostEnum_Exact(&test_mem, &test_stat, &test_tree, q, measure, 1), nullptr);
        EXPECT_EQ(CostEnum_Appro(&test_mem, &test_stat, &test_tree, q, measure), nullptr);
    }
    ref_release_query(q);
}

TEST(CostEnumCases, EqualCostCandidateDoesNotReplaceTheAnswer)
{
    /* Nearest-neighbour answer {B, A} costs sqrt 5 under measure 2; C alone
     * also costs sqrt 5 and stands in the ring as an owner. */
    World w(points({1, 0, 0, 2, -2, 1}, {{1}, {2}, {1, 2}}));
    query_t* q = query_at(0, 0, {1, 2});
    int measure = 2;
    for (int s_tag = 1; s_tag <= 2; s_tag++) {
        obj_set_t* ans = CostEnum(&test_mem, &test_stat, &test_tree, q, measure, s_tag, 0);
        ASSERT_NE(ans, nullptr);
        EXPECT_EQ(ref_set_of(ans), (std::vector<obj_t*>{w.obj(1), w.obj(0)})) << "mode " << s_tag;
        release_obj_set(ans);
    }
    EXPECT_FLOAT_EQ(test_stat.n_1_sum, 4); /* B and C in each mode */
    ref_release_query(q);
}

TEST(CostEnumCases, OptimalNearestNeighbourAnswerStillHandlesOwnersAtItsCost)
{
    /* Measure 4: the nearest-neighbour answer costs LB = 2, and so does C,
     * which alone holds both keywords.  All three objects at distance 2 are
     * owners; D at 2.5 lies beyond UB.  The answer is the nearest-neighbour
     * answer without repeats. */
    World w(points({2, 0, 0, 2, -2, 0, 0, -2.5f}, {{1}, {2}, {1, 2}, {1, 2}}));
    query_t* q = query_at(0, 0, {1, 2});
    int measure = 4;
    double LB = 0, UB = 0;
    obj_set_t* nn = comp_bounds(&test_mem, &test_tree, 4, q, LB, UB);
    remove_identical_obj(nn);
    for (int s_tag = 1; s_tag <= 2; s_tag++) {
        reset_test_counters();
        obj_set_t* ans = CostEnum(&test_mem, &test_stat, &test_tree, q, measure, s_tag, 0);
        ASSERT_NE(ans, nullptr);
        EXPECT_EQ(ref_set_of(ans), ref_set_of(nn)) << "mode " << s_tag;
        EXPECT_FLOAT_EQ(test_stat.n_1_sum, 3) << "mode " << s_tag;
        release_obj_set(ans);
    }
    release_obj_set(nn);
    ref_release_query(q);
}

TEST(CostEnumCases, OwnerAtExactlyTheLoweredCostIsHandledAndTheNextEndsTheWalk)
{
    /* Measure 1: the nearest-neighbour answer {B, A} costs 3 + 6 = 9.  D at
     * 4 holds both keywords and lowers the cost to 4; E at exactly 4 is still
     * handled, F at 4.5 ends the walk and G at 8 is never reached. */
    World w(points({3, 0, -3, 0, 0, 4, 4, 0, 0, -4.5f, 0, -8},
                   {{1}, {2}, {1, 2}, {1}, {2}, {1}}));
    query_t* q = query_at(0, 0, {1, 2});
    int measure = 1;
    for (int s_tag = 1; s_tag <= 2; s_tag++) {
        reset_test_counters();
        obj_set_t* ans = CostEnum(&test_mem, &test_stat, &test_tree, q, measure, s_tag, 0);
        ASSERT_NE(ans, nullptr);
        EXPECT_EQ(ref_set_of(ans), (std::vector<obj_t*>{w.obj(2)})) << "mode " << s_tag;
        EXPECT_FLOAT_EQ(test_stat.n_1_sum, 4) << "mode " << s_tag; /* A, B, D, E */
        release_obj_set(ans);
    }
    ref_release_query(q);
}

TEST(CostEnumCases, SelfCoveringNearestNeighbourIsAnsweredOnce)
{
    /* A holds both keywords at distance 1 and is nearest for both, so the
     * nearest-neighbour answer lists it twice; A is also the only owner, and
     * under every measure the answer is A once. */
    World w(points({1, 0, 5, 5}, {{1, 2}, {2}}));
    query_t* q = query_at(0, 0, {1, 2});
    for (int measure = 1; measure <= 8; measure++) {
        for (int s_tag = 1; s_tag <= 2; s_tag++) {
            obj_set_t* ans = CostEnum(&test_mem, &test_stat, &test_tree, q, measure, s_tag, 0);
            ASSERT_NE(ans, nullptr);
            EXPECT_EQ(ref_set_of(ans), (std::vector<obj_t*>{w.obj(0)}))
                << "measure " << measure << " mode " << s_tag;
            release_obj_set(ans);
        }
    }
    ref_release_query(q);
}

TEST(CostEnumCases, RingEmptyBecauseTheNearestNeighbourCostIsBelowLB)
{
    /* Measure 6: A (keyword 1) at 1 and B (keyword 2) at 3 near each other:
     * cost max(1, 2) = 2 < LB = 3, so the ring from 3 to 2 is empty. */
    World w(points({1, 0, 3, 0, -6, 0}, {{1}, {2}, {1, 2}}));
    query_t* q = query_at(0, 0, {1, 2});
    int measure = 6;
    for (int s_tag = 1; s_tag <= 2; s_tag++) {
        reset_test_counters();
        obj_set_t* ans = CostEnum(&test_mem, &test_stat, &test_tree, q, measure, s_tag, 0);
        ASSERT_NE(ans, nullptr);
        EXPECT_EQ(ref_set_of(ans), (std::vector<obj_t*>{w.obj(1), w.obj(0)}));
        EXPECT_FLOAT_EQ(test_stat.n_1_sum, 0);
        release_obj_set(ans);
    }
    ref_release_query(q);
}

TEST(CostEnumCases, PruneOptionStaysCoveringAndNeverBelowOptimum)
{
    for (int measure = 1; measure <= 8; measure++) {
        for (int i = 0; i < 20; i++) {
            unsigned seed = 5000u + 31u * (unsigned)i + (unsigned)measure;
            ref_gen_t gen = small_gen(seed);
            World w(ref_random_data(&test_mem, seed, gen));
            query_t* q = ref_random_query(seed + 1, w.data, gen, 2 + (int)(seed % 4));
            double opt = ref_opt_cost(w.data, q, measure);
            obj_set_t* ans = CostEnum_Exact(&test_mem, &test_stat, &test_tree, q, measure, 1);
            ASSERT_NE(ans, nullptr);
            double cost = ref_cost(measure, checked_answer(ans, w, q), q);
            EXPECT_TRUE(cost >= opt || ref_cost_eq(cost, opt)) << "seed " << seed;
            release_obj_set(ans);
            ref_release_query(q);
        }
    }
}

} // namespace
