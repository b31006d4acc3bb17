/* The exact node-set searches against the brute-force optimum on a few
 * hundred random small instances per measure, and the revised
 * approximation against the optimum and the nearest-neighbour answer. */
#include <gtest/gtest.h>

#include "cost.h"
#include "korr_alg.h"
#include "korr_alg_new.h"
#include "korr_exact.h"
#include "korr_instances.h"

namespace {

const int kInstances = 300;

obj_set_t* run_korr_exact(korr_instance& in)
{
    rusage sta;
    getrusage(RUSAGE_SELF, &sta);
    int cntTimeOut = 0;
    obj_set_t* S = Korr_Exact(in.q, sta, cntTimeOut);
    EXPECT_EQ(cntTimeOut, 0);
    return S;
}

obj_set_t* run_korr_exact_new(korr_instance& in) { return Korr_Exact_new(cost_tag, in.q, &in.freq); }

} // namespace

TEST(KorrReference, ExactNodeSetSearchIsOptimal)
{
    for (int tag : {1, 2}) {
        std::vector<korr_miss> misses = korr_misses(tag, kInstances, run_korr_exact);
        EXPECT_TRUE(misses.empty()) << "measure " << tag << ":\n" << korr_describe(misses);
    }
}

TEST(KorrReference, RevisedExactSearchIsOptimal)
{
    for (int tag : {1, 2, 5, 6, 7}) {
        std::vector<korr_miss> misses = korr_misses(tag, kInstances, run_korr_exact_new);
        EXPECT_TRUE(misses.empty()) << "measure " << tag << ":\n" << korr_describe(misses);
    }
}

/* Every measure: the answer covers the query, costs no less than the
 * optimum and no more than the nearest-neighbour set of algorithm 4. */
TEST(KorrReference, RevisedApproximationBetweenOptimumAndNearestNeighbours)
{
    for (int tag = 1; tag <= 8; tag++) {
        cost_tag = tag;
        for (unsigned seed = 1; seed <= 60; seed++) {
            korr_instance in = korr_make_instance(seed, 2 + (int)(seed % 3));
            obj_set_t* S = Korr_Appro2_new(in.q, &in.freq);
            obj_set_t* nn = Korr_Appro1(in.q);
            ASSERT_NE(S, nullptr);
            std::vector<obj_t*> got = ref_set_of(S);
            double cost = ref_cost(tag, got, in.q);
            double opt = ref_opt_cost(in.data, in.q, tag);
            EXPECT_TRUE(ref_covers(got, in.q)) << "seed " << seed;
            EXPECT_TRUE(cost >= opt || ref_cost_eq(cost, opt)) << "measure " << tag << ", seed " << seed;
            EXPECT_LE(cost, ref_cost(tag, ref_set_of(nn), in.q)) << "measure " << tag << ", seed " << seed;
            release_obj_set(nn);
            release_obj_set(S);
            korr_release_instance(in);
        }
    }
}
