/*
 * The approximate unified search: covering answers between the optimum and
 * the nearest-neighbour cost under every measure, greedy completions checked
 * pick by pick against brute-force choices, the ratio-queue revision, and
 * the tie that lets an equally cheap later candidate win.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "bst.h"
#include "cost.h"
#include "geometry.h"
#include "records.h"
#include "test_tree.h"
#include "unified.h"
#include "unified_fixture.h"

namespace {

bool no_cheaper_than(double cost, double bound) { return cost <= bound || ref_cost_eq(cost, bound); }

class ApproRandom : public ::testing::TestWithParam<int> {};

TEST_P(ApproRandom, CoversBetweenOptimumAndNearestNeighbourCost)
{
    const int measure = GetParam();
    const ref_gen_t shapes[] = {small_shape(50, 6, 5, 3), small_shape(70, 0, 6, 3)};
    for (unsigned seed = 1; seed <= 6; seed++) {
        const ref_gen_t& shape = shapes[seed % 2];
        unified_world w;
        build_world(w, ref_random_data(&test_mem, seed * 17 + measure, shape));
        for (int t = 0; t < 20; t++) {
            query_t* q = ref_random_query(seed * 313 + t, w.data, shape, 2 + t % 4);
            double LB = 0, UB = 0;
            obj_set_t* nn = comp_bounds(&test_mem, &test_tree, measure, q, LB, UB);
            obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 2, measure, &w.freq);
            ASSERT_NE(S, nullptr);
            std::vector<obj_t*> got = ref_set_of(S);
            double cost = ref_cost(measure, got, q);
            EXPECT_TRUE(ref_is_answer(got, q));
            EXPECT_TRUE(all_from_data(got, w.data));
            remove_identical_obj(nn);
            if (measure == 4) {
                EXPECT_EQ(got, ref_set_of(nn)) << "measure 4 keeps the answer as built, each object once";
            }
            if (measure == 8) {
                /* Only owners holding every keyword alone yield candidates. */
                EXPECT_TRUE(got.size() == 1 || got == ref_set_of(nn));
            }
            EXPECT_TRUE(no_cheaper_than(ref_opt_cost(w.data, q, measure), cost))
                << "below the optimum: seed " << seed << " query " << t;
            EXPECT_TRUE(no_cheaper_than(cost, UB))
                << "costlier than the nearest-neighbour answer: seed " << seed << " query " << t;
            release_obj_set(S);
            release_obj_set(nn);
            ref_release_query(q);
        }
        release_world(w);
    }
}

INSTANTIATE_TEST_SUITE_P(Measures, ApproRandom, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "Measure" + std::to_string(i.param);
                         });

std::vector<double> missing_after(const query_t* q, const std::vector<obj_t*>& chosen)
{
    std::vector<double> missing;
    for (double k : ref_query_keys(q)) {
        bool held = false;
        for (obj_t* o : chosen)
            held = held || ref_has_key(o, k);
        if (!held)
            missing.push_back(k);
    }
    return missing;
}

int count_held(obj_t* o, const std::vector<double>& keys)
{
    int n = 0;
    for (double k : keys)
        n += ref_has_key(o, k);
    return n;
}

/* Greedy completions from random owners, checked pick by pick: a pick always
 * holds a still-missing keyword, the distance-greedy pick is the nearest such
 * object to the owner within pdist_max, the ratio-greedy pick has the least
 * query distance per missing keyword; null exactly when the usable objects
 * cannot cover the query. */
TEST(ApproGreedy, EveryPickIsTheBruteForceChoice)
{
    const ref_gen_t shape = small_shape(80, 7, 6, 3);
    std::mt19937 rng(99);
    std::vector<bst_node_t*> order; /* kept across constructions, as the search keeps it */
    for (unsigned seed = 1; seed <= 5; seed++) {
        unified_world w;
        build_world(w, ref_random_data(&test_mem, seed, shape));
        for (int t = 0; t < 30; t++) {
            query_t* q = ref_random_query(seed * 71 + t, w.data, shape, 2 + t % 4);
            std::vector<obj_t*> rel;
            for (int i = 0; i < w.data->obj_n; i++)
                if (ref_is_relevant(&w.data->obj_v[i], q))
                    rel.push_back(&w.data->obj_v[i]);
            obj_t* o = rel[rng() % rel.size()];
            obj_set_t* O_t = alloc_obj_set(&test_mem);
            std::vector<obj_t*> pool;
            for (obj_t* x : rel)
                if (x != o && rng() % 3 != 0) {
                    add_obj_set_entry(x, O_t);
                    pool.push_back(x);
                }
            double pdist_max = std::uniform_real_distribution<double>(0, 8)(rng);
            for (int measure : {1, 2, 3, 5, 6, 7}) {
                bool by_distance = measure != 3 && measure != 7;
                std::vector<obj_t*> usable = {o};
                for (obj_t* x : pool)
                    if (!by_distance || ref_dist_obj(o, x, 2) <= pdist_max)
                        usable.push_back(x);
                obj_set_t* S = Gen_ConstructGreedyFeasibleSet(&test_mem, o, q, measure, O_t,
                                                              by_distance ? pdist_max : INFINITY, order);
                ASSERT_EQ(S != nullptr, ref_covers(usable, q)) << "measure " << measure;
                if (S == nullptr)
                    continue;
                std::vector<obj_t*> picks = ref_set_of(S);
                std::reverse(picks.begin(), picks.end()); /* pick order, owner first */
                ASSERT_EQ(picks[0], o);
                std::vector<obj_t*> chosen = {o};
                for (size_t i = 1; i < picks.size(); i++) {
                    std::vector<double> missing = missing_after(q, chosen);
                    obj_t* p = picks[i];
                    EXPECT_GT(count_held(p, missing), 0);
                    for (obj_t* x : usable) {
                        if (std::find(chosen.begin(), chosen.end(), x) != chosen.end() ||
                            count_held(x, missing) == 0)
                            continue;
                        if (by_distance)
                            EXPECT_LE(ref_dist_obj(o, p, 2), ref_dist_obj(o, x, 2));
                        else
                            EXPECT_LE(ref_dist_obj_loc(p, q->loc_v) / count_held(p, missing),
                                      ref_dist_obj_loc(x, q->loc_v) / count_held(x, missing))
                                << "measure " << measure << " pick " << i;
                    }
                    chosen.push_back(p);
                }
                EXPECT_TRUE(missing_after(q, chosen).empty());
                release_obj_set(S);
            }
            release_obj_set(O_t);
            ref_release_query(q);
        }
        release_world(w);
    }
}

class ApproFixture : public HandWorld {
protected:
    std::vector<bst_node_t*> order; /* the greedy queue's working list */
};

TEST_F(ApproFixture, OwnerHoldingEveryKeywordStandsAlone)
{
    make({1, 1, 2, 0, 0, 3}, {{1, 2, 3}, {1}, {2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    obj_set_t* O_t = alloc_obj_set(&test_mem);
    add_obj_set_entry(obj(2), O_t);
    add_obj_set_entry(obj(3), O_t);
    for (int measure = 1; measure <= 8; measure++) {
        obj_set_t* S = Gen_ConstructGreedyFeasibleSet(&test_mem, obj(1), q, measure, O_t, INFINITY, order);
        EXPECT_EQ(ref_set_of(S), std::vector<obj_t*>({obj(1)})) << "measure " << measure;
        release_obj_set(S);
    }
    /* Measure 8 completes nothing: an owner lacking a keyword yields null. */
    EXPECT_EQ(Gen_ConstructGreedyFeasibleSet(&test_mem, obj(2), q, 8, O_t, INFINITY, order), nullptr);
    release_obj_set(O_t);
    ref_release_query(q);
}

/* After object b {2} is picked, keyword 2 is covered: a {1,2} loses one of
 * its two missing keywords and moves from ratio 1 to 2, b' {2} has nothing
 * left to give and leaves the queue, c {3} is untouched. */
TEST_F(ApproFixture, RatioQueueRevision)
{
    make({2, 0, 0, 1, 0, 3, 1, 0}, {{1, 2}, {2}, {3}, {2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2, 3});
    bst_t* heap = bst_ini(&test_mem);
    double ratios[] = {1.0, 1.0, 3.0};
    for (int id : {1, 4, 3}) {
        bst_node_t* x = (bst_node_t*)calloc(1, sizeof(bst_node_t));
        mem_add(&test_mem, SIZE_BST_NODE);
        x->item = obj(id);
        x->key = ratios[heap->node_n];
        bst_insert(heap, x);
    }
    psi_t* psi_v = alloc_psi(&test_mem);
    add_psi_entry(psi_v, 3);
    add_psi_entry(psi_v, 1);
    psi_t* psi_excluded = alloc_psi(&test_mem);
    add_psi_entry(psi_excluded, 2);
    bst_node_list_t* list = (bst_node_list_t*)calloc(1, sizeof(bst_node_list_t));
    float before = test_mem.v;
    update_heap_obj(heap, psi_v, q, list, psi_excluded, order);
    EXPECT_EQ(test_mem.v - before, -88.0f + 16.0f);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(queued_obj(list->next->bst_node_v), obj(1));
    EXPECT_EQ(list->next->bst_node_v->key, 2.0);
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_EQ(heap->node_n, 1);
    EXPECT_EQ(queued_obj(heap->root), obj(3));
    bst_insert(heap, list->next->bst_node_v);
    EXPECT_EQ(queued_obj(bst_get_min(heap->root)), obj(1));
    free(list->next);
    free(list);
    mem_sub(&test_mem, 16);
    bst_release(heap);
    release_psi(psi_v);
    release_psi(psi_excluded);
    ref_release_query(q);
}

/* Measure 1: the nearest holders A (3,0), B (0,4) cost 4 + 5 = 9; the
 * owner O at distance 9 holds both keywords and costs 9 as well.  Being the
 * later candidate at equal cost, O is the answer. */
TEST_F(ApproFixture, LaterCandidateAtEqualCostReplaces)
{
    make({3, 0, 0, 4, 9, 0}, {{1}, {2}, {1, 2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    ASSERT_EQ(ref_opt_cost(w.data, q, 1), 9.0);
    obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 2, 1, &w.freq);
    EXPECT_EQ(ref_set_of(S), std::vector<obj_t*>({obj(3)}));
    release_obj_set(S);
    ref_release_query(q);
}

/* Measure 1: earlier owners join the completion objects of later ones.
 * Nearest holders A (-2,0){1}, B (0,-3){2} cost 3 + 3.61; owners from the
 * ring between LB = 3 and that cost are B, P (3,0){1}, Q (3.5,0.5){2}.
 * Only the earlier owner P lies within 6.61 - 3.54 of Q. */
TEST_F(ApproFixture, EarlierOwnersCompleteLaterOnes)
{
    make({-2, 0, 0, -3, 3, 0, 3.5f, 0.5f}, {{1}, {2}, {1}, {2}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 2, 1, &w.freq);
    EXPECT_EQ(sorted_members(S), ids({3, 4}));
    EXPECT_TRUE(ref_cost_eq(ref_cost(1, ref_set_of(S), q), ref_opt_cost(w.data, q, 1)));
    release_obj_set(S);
    ref_release_query(q);
}

/* Measure 6: an owner leaves the completion objects once tried.  X (1,0){2}
 * owns first and is completed by W (0,1.2){1} at cost 1.56 (list W, X);
 * U (-1.1,0){1}, the nearest holder of keyword 1, finds nothing; W then
 * owns, and X, the only holder of keyword 2, is gone, so the answer stays
 * W, X rather than becoming X, W at the same cost. */
TEST_F(ApproFixture, ClosestOwnerLeavesTheCompletionObjects)
{
    make({1, 0, -1.1f, 0, 0, 1.2f}, {{2}, {1}, {1}});
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {1, 2});
    obj_set_t* S = Unified_Approach(&test_mem, &test_tree, q, 2, 6, &w.freq);
    EXPECT_EQ(ref_set_of(S), std::vector<obj_t*>({obj(3), obj(1)}));
    release_obj_set(S);
    ref_release_query(q);
}

} // namespace
