/* Algorithms 4 and 5 against the reference: the nearest-neighbour set, the
 * bounds between the two algorithms and the optimum under every measure, an
 * independent recomputation of algorithm 5's answer where no distances tie,
 * the critical keyword, the counters and the failure paths. */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "cost.h"
#include "dataset.h"
#include "fixture_objects.h"
#include "irtree.h"
#include "korr_alg.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();

/* The reference nearest-neighbour set around loc_v in reverse keyword order,
 * each object once, or false when some keyword's nearest holder is not
 * unique. */
bool unique_nn_set(const data_t* data, loc_t* loc_v, const std::vector<double>& keys,
                   std::vector<obj_t*>& out)
{
    out.clear();
    for (size_t k = keys.size(); k-- > 0;) {
        std::vector<obj_t*> h = ref_nn_holders(data, loc_v, keys[k], NULL);
        if (h.size() != 1)
            return false;
        if (std::find(out.begin(), out.end(), h[0]) == out.end())
            out.push_back(h[0]);
    }
    return true;
}

/* The critical keyword of a nearest-neighbour set written from its
 * definition: among the distinct objects (first occurrences), the farthest
 * (first on ties); its first keyword that is a query keyword held by no
 * other distinct object. */
double ref_critical_keyword(const std::vector<obj_t*>& nn, const query_t* q)
{
    std::vector<obj_t*> distinct;
    for (obj_t* o : nn)
        if (std::find(distinct.begin(), distinct.end(), o) == distinct.end())
            distinct.push_back(o);
    size_t far = 0;
    for (size_t i = 1; i < distinct.size(); i++)
        if (ref_dist_obj_loc(distinct[i], q->loc_v) > ref_dist_obj_loc(distinct[far], q->loc_v))
            far = i;
    std::vector<double> qk = ref_query_keys(q);
    for (k_node_t* k = distinct[far]->k_head->next; k != NULL; k = k->next) {
        if (std::find(qk.begin(), qk.end(), k->key) == qk.end())
            continue;
        bool elsewhere = false;
        for (size_t i = 0; i < distinct.size(); i++)
            elsewhere = elsewhere || (i != far && ref_has_key(distinct[i], k->key));
        if (!elsewhere)
            return k->key;
    }
    return -1;
}

TEST(SearchKorr, Appro1IsThePerKeywordNearestHolders)
{
    ref_gen_t gen = ref_gen_default();
    for (unsigned seed = 1; seed <= 10; seed++) {
        gen.grid = seed % 2 ? 10 : 0;
        data_t* data = ref_random_data(&test_mem, seed, gen);
        ref_build_tree(&test_mem, &test_tree, data);
        for (int round = 0; round < 10; round++) {
            query_t* q = ref_random_query(seed * 77 + round, data, gen, 1 + round % 5);
            std::vector<double> keys = ref_query_keys(q);
            obj_set_t* S = Korr_Appro1(&test_mem, &test_tree, q);
            ASSERT_NE(S, nullptr);
            std::vector<obj_t*> got = ref_set_of(S);
            EXPECT_TRUE(ref_is_answer(got, q));
            /* each keyword has a nearest holder in the set, and each member
             * is the nearest holder of some keyword */
            std::vector<bool> needed(got.size(), false);
            for (double key : keys) {
                bool held = false;
                for (size_t i = 0; i < got.size(); i++)
                    if (ref_has_key(got[i], key) &&
                        ref_dist_obj_loc(got[i], q->loc_v) == ref_nn_dist(data, q->loc_v, key, NULL))
                        held = needed[i] = true;
                EXPECT_TRUE(held) << "keyword " << key;
            }
            EXPECT_EQ(std::count(needed.begin(), needed.end(), true), (long)got.size());
            release_obj_set(S);
            ref_release_query(q);
        }
        release_data(data);
    }
    ref_release_tree(&test_tree);
}

TEST(SearchKorr, Appro2BetweenOptimumAndAppro1UnderEveryMeasure)
{
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 150;
    for (unsigned seed = 1; seed <= 8; seed++) {
        gen.grid = seed % 2 ? 9 : 0;
        data_t* data = ref_random_data(&test_mem, seed, gen);
        ref_build_tree(&test_mem, &test_tree, data);
        for (int round = 0; round < 6; round++) {
            query_t* q = ref_random_query(seed * 31 + round, data, gen, 2 + round % 3);
            for (int tag = 1; tag <= 8; tag++) {
                obj_set_t* S1 = Korr_Appro1(&test_mem, &test_tree, q);
                mexo_error_t err;
                obj_set_t* S2 = Korr_Appro2(&test_mem, &test_stat, &test_tree, q, tag, &err);
                ASSERT_NE(S1, nullptr);
                ASSERT_NE(S2, nullptr);
                std::vector<obj_t*> s2 = ref_set_of(S2);
                double c1 = ref_cost(tag, ref_set_of(S1), q), c2 = ref_cost(tag, s2, q);
                double opt = ref_opt_cost(data, q, tag);
                EXPECT_TRUE(ref_is_answer(s2, q));
                EXPECT_LE(c2, c1) << "seed " << seed << " measure " << tag;
                EXPECT_TRUE(c2 >= opt || ref_cost_eq(c2, opt)) << "seed " << seed << " measure " << tag;
                release_obj_set(S1);
                release_obj_set(S2);
            }
            ref_release_query(q);
        }
        release_data(data);
    }
    ref_release_tree(&test_tree);
}

/* Where no nearest holder ties, algorithm 5's answer is determined: the
 * cheapest of the set around the query and the sets around every holder of
 * the critical keyword, the first one winning ties.  Recomputed here from
 * the reference, together with the counters n_k and memory_v. */
TEST(SearchKorr, Appro2MatchesRecomputationWithoutTies)
{
    ref_gen_t gen = ref_gen_default();
    gen.grid = 0;
    gen.obj_n = 250;
    int checked = 0;
    for (unsigned seed = 1; seed <= 10; seed++) {
        data_t* data = ref_random_data(&test_mem, seed, gen);
        ref_build_tree(&test_mem, &test_tree, data);
        for (int round = 0; round < 6; round++) {
            query_t* q = ref_random_query(seed * 13 + round, data, gen, 1 + round % 4);
            std::vector<double> keys = ref_query_keys(q);
            int tag = 1 + (int)(seed + round) % 8;
            std::vector<obj_t*> nn;
            if (!unique_nn_set(data, q->loc_v, keys, nn)) {
                ref_release_query(q);
                continue;
            }
            double c_key = ref_critical_keyword(nn, q);
            ASSERT_NE(c_key, -1.0);
            /* candidates: holders of c_key, nearest first (ties leave the
             * order open, so the instance is skipped) */
            std::vector<obj_t*> cands;
            for (int i = 0; i < data->obj_n; i++)
                if (ref_has_key(&data->obj_v[i], c_key))
                    cands.push_back(&data->obj_v[i]);
            std::sort(cands.begin(), cands.end(), [q](obj_t* a, obj_t* b) {
                return ref_dist_obj_loc(a, q->loc_v) < ref_dist_obj_loc(b, q->loc_v);
            });
            bool ties = false;
            double best = ref_cost(tag, nn, q);
            std::vector<obj_t*> best_set = nn;
            for (size_t i = 0; i < cands.size() && !ties; i++) {
                if (i > 0 && ref_dist_obj_loc(cands[i], q->loc_v) == ref_dist_obj_loc(cands[i - 1], q->loc_v))
                    ties = true;
                float c[2] = {cands[i]->MBR[0].min, cands[i]->MBR[1].min};
                query_t* qc = ref_make_query(2, c, keys);
                std::vector<obj_t*> around;
                ties = ties || !unique_nn_set(data, qc->loc_v, keys, around);
                double cost = ref_cost(tag, around, q);
                if (cost < best) {
                    best = cost;
                    best_set = around;
                }
                ref_release_query(qc);
            }
            if (ties) {
                ref_release_query(q);
                continue;
            }
            float nk = test_stat.n_k, mem = test_mem.v;
            mexo_error_t err;
            obj_set_t* S = Korr_Appro2(&test_mem, &test_stat, &test_tree, q, tag, &err);
            ASSERT_NE(S, nullptr);
            EXPECT_EQ(ref_set_of(S), best_set) << "seed " << seed << " round " << round;
            EXPECT_EQ(test_stat.n_k - nk, 1 + (float)cands.size());
            /* only the answer stays counted: every candidate's query is
             * given back with its copied keywords */
            EXPECT_EQ(test_mem.v - mem, 88 + 72 * (float)S->obj_n);
            release_obj_set(S);
            ref_release_query(q);
            checked++;
        }
        release_data(data);
    }
    ref_release_tree(&test_tree);
    EXPECT_GT(checked, 20); /* the tie filter must leave enough instances */
}

TEST(SearchKorr, CriticalKeywordCases)
{
    /* q = (0, 0).  A = (0, 3) {1, 2, 3}; B = (4, 0) {2, 5}; C = (0, -4) {6};
     * B and C are equally far. */
    const float coords[] = {0, 3, 4, 0, 0, -4};
    data_t* data = ref_make_data(&test_mem, 3, 2, coords, {{1, 2, 3}, {2, 5}, {6}});
    ref_build_tree(&test_mem, &test_tree, data);
    obj_t *A = &data->obj_v[0], *B = &data->obj_v[1], *C = &data->obj_v[2];
    const float qc[] = {0, 0};
    struct Case {
        const char* why;
        std::vector<double> keys;
        std::vector<obj_t*> set; /* list order */
        double critical;
        std::vector<obj_t*> after; /* list order after de-duplication */
    } cases[] = {
        {"one object holding every keyword: reduced to one entry", {1, 2, 3}, {A, A, A}, 1, {A}},
        {"farthest B: its 2 is also held by A, so 5", {1, 2, 5}, {B, A, B}, 5, {B, A}},
        {"farthest B: nobody else holds 2", {2, 6}, {B, C}, 2, {B, C}},
        {"B and C tie: the front entry C is the farthest", {1, 5, 6}, {C, B, A}, 6, {C, B, A}},
        {"the tie the other way: B, whose 2 is no query keyword", {1, 5, 6}, {B, C, A}, 5, {B, C, A}},
    };
    for (const Case& c : cases) {
        query_t* q = ref_make_query(2, qc, c.keys);
        obj_set_t* s = make_obj_set(c.set);
        double critical = -1;
        mexo_error_t err;
        EXPECT_TRUE(find_critical_keyword(s, q, critical, &err)) << c.why;
        EXPECT_EQ(critical, c.critical) << c.why;
        EXPECT_EQ(ref_set_of(s), c.after) << c.why;
        EXPECT_EQ(s->obj_n, (int)c.after.size()) << c.why;
        release_obj_set(s);
        ref_release_query(q);
    }

    /* All objects on the query point: the first entry that alone holds a
     * query keyword gives it. */
    const float at_a[] = {0, 3};
    query_t* q_on = ref_make_query(2, at_a, {1, 2});
    const float same[] = {0, 3, 0, 3};
    data_t* twins = ref_make_data(&test_mem, 2, 2, same, {{2}, {1, 2}});
    obj_set_t* s = alloc_obj_set(&test_mem);
    add_obj_set_entry(&twins->obj_v[1], s);
    add_obj_set_entry(&twins->obj_v[0], s); /* list: {2}, then {1, 2} */
    double critical = -1;
    mexo_error_t err;
    EXPECT_TRUE(find_critical_keyword(s, q_on, critical, &err));
    EXPECT_EQ(critical, 1.0);
    EXPECT_EQ(ref_set_of(s), std::vector<obj_t*>({&twins->obj_v[0], &twins->obj_v[1]}));
    release_obj_set(s);
    ref_release_query(q_on);
    release_data(twins);

    ref_release_tree(&test_tree);
    release_data(data);
}

TEST(SearchKorr, ContainmentTests)
{
    const float coords[] = {1, 1, 2, 2};
    data_t* data = ref_make_data(&test_mem, 2, 2, coords, {{4}, {6, 8}});
    const float qc[] = {0, 0};
    query_t* q = ref_make_query(2, qc, {4, 7});
    EXPECT_TRUE(is_contained_query(q, 7));
    EXPECT_TRUE(is_contained_query(q, 4));
    EXPECT_FALSE(is_contained_query(q, 6));
    obj_set_t* s = alloc_obj_set(&test_mem);
    EXPECT_FALSE(is_contained_obj_set(NULL, s, 4));
    add_obj_set_entry(&data->obj_v[1], s);
    add_obj_set_entry(&data->obj_v[0], s);
    EXPECT_TRUE(is_contained_obj_set(NULL, s, 8));
    EXPECT_TRUE(is_contained_obj_set(NULL, s, 4));
    EXPECT_FALSE(is_contained_obj_set(NULL, s, 7));
    release_obj_set(s);
    ref_release_query(q);
    release_data(data);
}

TEST(SearchKorr, NoSolutionAndInconsistency)
{
    const float coords[] = {1, 1, 1, 1, 5, 5};
    data_t* data = ref_make_data(&test_mem, 3, 2, coords, {{1, 2}, {1, 2}, {3}});
    ref_build_tree(&test_mem, &test_tree, data);
    const float qc[] = {0, 0};
    query_t* q = ref_make_query(2, qc, {1, 6});
    float nk = test_stat.n_k, mem = test_mem.v;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Korr_Appro1(&test_mem, &test_tree, q), nullptr);
    mexo_error_t err;
    error_clear(&err);
    EXPECT_EQ(Korr_Appro2(&test_mem, &test_stat, &test_tree, q, MEASURE_MAXMAX, &err), nullptr);
    EXPECT_EQ(err.code, ERR_NONE) << "no solution is no error";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No solution exists!\nNo solution exists!\n");
    EXPECT_EQ(test_stat.n_k - nk, 1.0f); /* the failed initial set still counts */
    EXPECT_EQ(test_mem.v, mem) << "a failed search leaves nothing counted";

    /* Objects 0 and 1 share a location and both hold 1 and 2: with the set
     * {0, 1} neither alone holds a query keyword. */
    query_t* q12 = ref_make_query(2, qc, {1, 2});
    obj_set_t* s = alloc_obj_set(&test_mem);
    add_obj_set_entry(&data->obj_v[0], s);
    add_obj_set_entry(&data->obj_v[1], s);
    double critical;
    EXPECT_FALSE(find_critical_keyword(s, q12, critical, &err));
    EXPECT_EQ(err.code, ERR_INTERNAL);
    EXPECT_STREQ(err.message, "Inconsistency in find_critical_keyword.");
    release_obj_set(s);

    /* A query without keywords: both answer with the empty set. */
    query_t* q0 = ref_make_query(2, qc, {});
    mexo_error_t e0;
    for (obj_set_t* e : {Korr_Appro1(&test_mem, &test_tree, q0), Korr_Appro2(&test_mem, &test_stat, &test_tree, q0, MEASURE_MAXMAX, &e0)}) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->obj_n, 0);
        release_obj_set(e);
    }
    ref_release_query(q0);
    ref_release_query(q12);
    ref_release_query(q);
    ref_release_tree(&test_tree);
    release_data(data);
}

} // namespace
