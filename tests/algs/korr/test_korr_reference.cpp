/* The exact node-set searches against the brute-force optimum on a few
 * hundred random small instances per measure and on place data, and the
 * revised approximation against the optimum and the nearest-neighbour
 * answer. */
#include <gtest/gtest.h>

#include <cmath>

#include "cost.h"
#include "korr_alg.h"
#include "korr_alg_new.h"
#include "korr_exact.h"
#include "korr_instances.h"
#include "test_tree.h"

namespace {

const int kInstances = 300;

obj_set_t* run_korr_exact(korr_instance& in, int measure) { return Korr_Exact(&test_mem, &test_stat, &test_tree, in.q, measure); }

obj_set_t* run_korr_exact_new(korr_instance& in, int measure) { return Korr_Exact_new(&test_mem, &test_stat, &test_tree, in.q, measure, &in.freq); }

} // namespace

TEST(KorrReference, ExactNodeSetSearchIsOptimal)
{
    std::map<int, std::vector<korr_miss>> misses = korr_misses({1, 2}, kInstances, run_korr_exact);
    for (int tag : {1, 2})
        EXPECT_TRUE(misses[tag].empty()) << "measure " << tag << ":\n" << korr_describe(misses[tag]);
}

/* Place data: ascending keyword ids, cluster-wide keywords, co-located
 * places, in degrees and in [0, 1]. */
TEST(KorrReference, ExactNodeSetSearchIsOptimalOnPlaceData)
{
    std::map<int, std::vector<korr_miss>> misses =
        korr_misses({1, 2}, 40, run_korr_exact, korr_make_gazetteer_instance);
    for (int tag : {1, 2})
        EXPECT_TRUE(misses[tag].empty()) << "measure " << tag << ":\n" << korr_describe(misses[tag]);
}

TEST(KorrReference, RevisedExactSearchIsOptimal)
{
    std::map<int, std::vector<korr_miss>> misses = korr_misses({1, 2, 5, 6, 7}, kInstances, run_korr_exact_new);
    std::map<int, std::vector<korr_miss>> place =
        korr_misses({1, 2, 5, 6, 7}, 60, run_korr_exact_new, korr_make_gazetteer_instance);
    for (int tag : {1, 2, 5, 6, 7}) {
        EXPECT_TRUE(misses[tag].empty()) << "measure " << tag << ":\n" << korr_describe(misses[tag]);
        EXPECT_TRUE(place[tag].empty()) << "place data, measure " << tag << ":\n" << korr_describe(place[tag]);
    }
}

/* A pivot holding every query keyword is a group by itself: q = (0, 0)
 * with keywords 1, 2; A = (0, 3) holds 1, X = (5, 0) holds 1 and 2
 * (AX = sqrt(34)).  Keyword 2 is the rarest, so X is the only pivot and
 * {A, X} the only two-object group; the optimum is {X} at cost 5 under
 * every measure, below the start sets under 5, 6 and 7 ({X, A} costs
 * 3 + sqrt(34) under 5, {X, X} costs 10 under 7). */
TEST(KorrReference, PivotCoveringTheQueryAloneIsAGroup)
{
    const float coords[] = {0, 3, 5, 0};
    data_t* data = ref_make_data(&test_mem, 2, 2, coords, {{1}, {1, 2}});
    const float qc[] = {0, 0};
    query_t* q = ref_make_query(2, qc, {1, 2});
    key_freq_t freq = {{{1, 2}, {2, 1}}};
    reset_test_counters();
    build_IRTree(&test_mem, &test_tree, data);
    for (int tag : {1, 2, 5, 6, 7}) {
        EXPECT_DOUBLE_EQ(ref_opt_cost(data, q, tag), 5) << "measure " << tag;
        obj_set_t* S = Korr_Exact_new(&test_mem, &test_stat, &test_tree, q, tag, &freq);
        ASSERT_NE(S, nullptr);
        EXPECT_DOUBLE_EQ(ref_cost(tag, ref_set_of(S), q), 5) << "measure " << tag;
        release_obj_set(S);
    }
    release_IRTree(&test_tree, 0);
    ref_release_query(q);
    release_data(data);
}

/* Under measure 5 a partner's query distance bounds the cost only through
 * the closest member, and with degree coordinates rounding can put it above
 * the cost.  From (-9.98159981,12.0889769) with keywords 1 2 3: X
 * (-21.1811638,7.67384148){1} at 12.04, Z (-37.8419228,1.1134789){1,2},
 * at 29.94, Y (-53.4688416,-5.04335213){3} at 46.7403148.  {X, Z, Y}
 * costs 46.7403138 and the optimum {Z, Y} 46.7403133, both below d(Y), so
 * once the first was found Y was no partner of Z. */
TEST(KorrReference, PartnerAboveTheCostByFloatRounding)
{
    const float coords[] = {-21.1811638f, 7.67384148f, -37.8419228f, 1.1134789f, -53.4688416f, -5.04335213f};
    data_t* data = ref_make_data(&test_mem, 3, 2, coords, {{1}, {1, 2}, {3}});
    const float qc[] = {-9.98159981f, 12.0889769f};
    query_t* q = ref_make_query(2, qc, {1, 2, 3});
    key_freq_t freq = {{{1, 2}, {2, 1}, {3, 1}}};
    reset_test_counters();
    build_IRTree(&test_mem, &test_tree, data);
    std::vector<obj_t*> all = {&data->obj_v[0], &data->obj_v[1], &data->obj_v[2]};
    std::vector<obj_t*> zy = {&data->obj_v[1], &data->obj_v[2]};
    ASSERT_TRUE(ref_cost_eq(ref_opt_cost(data, q, 5), ref_cost(5, zy, q)));
    ASSERT_LT(ref_cost(5, zy, q), ref_cost(5, all, q));
    ASSERT_GT(ref_dist_obj_loc(&data->obj_v[2], q->loc_v), ref_cost(5, all, q));
    for (int tag : {1, 2, 5, 6, 7}) {
        obj_set_t* S = Korr_Exact_new(&test_mem, &test_stat, &test_tree, q, tag, &freq);
        ASSERT_NE(S, nullptr);
        EXPECT_TRUE(ref_cost_eq(ref_cost(tag, ref_set_of(S), q), ref_opt_cost(data, q, tag))) << "measure " << tag;
        release_obj_set(S);
    }
    release_IRTree(&test_tree, 0);
    ref_release_query(q);
    release_data(data);
}

/* Every measure: the answer covers the query, costs no less than the
 * optimum and no more than the nearest-neighbour set of algorithm 4. */
TEST(KorrReference, RevisedApproximationBetweenOptimumAndNearestNeighbours)
{
    for (unsigned seed = 1; seed <= 90; seed++) {
        /* One instance in three is place data. */
        korr_instance in = seed % 3 == 0 ? korr_make_gazetteer_instance(seed, 2 + (int)(seed % 4))
                                         : korr_make_instance(seed, 2 + (int)(seed % 3));
        for (int tag = 1; tag <= 8; tag++) {
            int measure = tag;
            obj_set_t* S = Korr_Appro2_new(&test_mem, &test_stat, &test_tree, in.q, measure, &in.freq);
            obj_set_t* nn = Korr_Appro1(&test_mem, &test_tree, in.q);
            ASSERT_NE(S, nullptr);
            std::vector<obj_t*> got = ref_set_of(S);
            double cost = ref_cost(tag, got, in.q);
            double opt = ref_opt_cost(in.data, in.q, tag);
            EXPECT_TRUE(ref_is_answer(got, in.q)) << "seed " << seed;
            EXPECT_TRUE(cost >= opt || ref_cost_eq(cost, opt)) << "measure " << tag << ", seed " << seed;
            EXPECT_LE(cost, ref_cost(tag, ref_set_of(nn), in.q)) << "measure " << tag << ", seed " << seed;
            release_obj_set(nn);
            release_obj_set(S);
        }
        korr_release_instance(in);
    }
}

/* Place data of a few hundred objects at 5 and 6 keywords: long candidate
 * lists (searched through their keyword index) and frequent keywords.
 * Every answer is optimal, and the search leaves counted only its answer. */
TEST(KorrReference, RevisedExactSearchIsOptimalOnLargerPlaceData)
{
    for (unsigned seed = 1; seed <= 8; seed++) {
        korr_instance in;
        in.data = ref_gazetteer_data(&test_mem, seed, 240 + 40 * (int)seed, seed % 2 == 0);
        int key_n = 5 + (int)(seed % 2);
        in.q = ref_gazetteer_query(seed * 7919u + 3, in.data, key_n);
        korr_index(in);
        for (int tag : {1, 2, 5, 6, 7}) {
            double before = test_mem.v;
            obj_set_t* S = Korr_Exact_new(&test_mem, &test_stat, &test_tree, in.q, tag, &in.freq);
            ASSERT_NE(S, nullptr) << "seed " << seed;
            EXPECT_EQ(test_mem.v - before, 88 + 72 * S->obj_n) << "measure " << tag << ", seed " << seed;
            std::vector<obj_t*> got = ref_set_of(S);
            EXPECT_TRUE(ref_is_answer(got, in.q)) << "measure " << tag << ", seed " << seed;
            EXPECT_TRUE(ref_cost_eq(ref_cost(tag, got, in.q), ref_opt_cost(in.data, in.q, tag)))
                << "measure " << tag << ", seed " << seed << ", " << key_n << " keywords";
            release_obj_set(S);
        }
        korr_release_instance(in);
    }
}

/* Queries longer than one mask word, of the first 60, 70 and 130 of 140
 * keywords.  Around q = (0, 0), 24 objects on a circle of radius 3 hold
 * about a sixth of the keywords each; 8 objects within 0.3 of (3.5, 0) hold
 * about a third each and together all of them.  The nearest holders lie on
 * the circle, so the search must find the cheaper groups near (3.5, 0); only
 * the answer stays counted. */
TEST(KorrReference, RevisedExactSearchIsOptimalForQueriesOfManyKeywords)
{
    std::vector<float> coords;
    std::vector<std::vector<double>> keys;
    for (int i = 0; i < 24; i++) {
        coords.push_back(3 * (float)cos(i * M_PI / 12));
        coords.push_back(3 * (float)sin(i * M_PI / 12));
        keys.emplace_back();
        for (int k = 1; k <= 140; k++)
            if ((i * 31 + k * 17) % 6 == 0 || i == k % 24)
                keys.back().push_back(k);
    }
    for (int i = 0; i < 8; i++) {
        coords.push_back(3.5f + 0.1f * (float)(i % 3));
        coords.push_back(0.1f * (float)(i / 3));
        keys.emplace_back();
        for (int k = 1; k <= 140; k++)
            if ((i * 7 + k * 13) % 3 == 0 || i == k % 8)
                keys.back().push_back(k);
    }
    data_t* data = ref_make_data(&test_mem, (int)keys.size(), 2, coords.data(), keys);
    key_freq_t freq;
    count_key_freq(data, &freq);
    reset_test_counters();
    build_IRTree(&test_mem, &test_tree, data);
    for (int key_n : {60, 70, 130}) {
        std::vector<double> qk;
        for (int k = 1; k <= key_n; k++)
            qk.push_back(k);
        const float qc[] = {0, 0};
        query_t* q = ref_make_query(2, qc, qk);
        for (int tag : {1, 2, 5, 6, 7}) {
            double opt = ref_opt_cost(data, q, tag);
            obj_set_t* nn = Korr_Appro1(&test_mem, &test_tree, q);
            ASSERT_GT(ref_cost(tag, ref_set_of(nn), q), opt + 1e-6) << "measure " << tag << ", " << key_n << " keywords";
            release_obj_set(nn);
            double before = test_mem.v;
            obj_set_t* S = Korr_Exact_new(&test_mem, &test_stat, &test_tree, q, tag, &freq);
            ASSERT_NE(S, nullptr);
            EXPECT_EQ(test_mem.v - before, 88 + 72 * S->obj_n) << "measure " << tag << ", " << key_n << " keywords";
            std::vector<obj_t*> got = ref_set_of(S);
            EXPECT_TRUE(ref_is_answer(got, q)) << "measure " << tag << ", " << key_n << " keywords";
            EXPECT_TRUE(ref_cost_eq(ref_cost(tag, got, q), opt)) << "measure " << tag << ", " << key_n << " keywords";
            release_obj_set(S);
        }
        ref_release_query(q);
    }
    release_IRTree(&test_tree, 0);
    release_data(data);
}
