/* Exact sum-of-distances searches (algorithms 8 and 82): the worked queries
 * on a one-leaf tree and on a deeper tree, the failure cases, and the sum of
 * the returned cover against the brute-force optimum on random instances
 * and on place data under every configured measure. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gazetteer_data.h"
#include "reference.h"
#include "sum_alg.h"
#include "sum_fixture.h"
#include "test_tree.h"

namespace {

typedef obj_set_t* (*sum_exact_fn)(mem_count_t*, const IRTree_t*, query_t*);

struct Algorithm {
    const char* name;
    sum_exact_fn run;
};

const Algorithm exact_algorithms[] = {{"Sum_Exact", Sum_Exact}, {"Sum_Exact_new", Sum_Exact_new}};

struct SumExactTest : SumTreeTest {};

/* s is a cover of q whose sum is the optimum best; s is released. */
void expect_sum_optimum(obj_set_t* s, query_t* q, double best, const std::string& where)
{
    ASSERT_NE(s, nullptr) << where;
    std::vector<obj_t*> set = ref_set_of(s);
    EXPECT_TRUE(ref_covers(set, q)) << where;
    EXPECT_TRUE(ref_cost_eq(ref_cost(3, set, q), best))
        << where << ": sum " << ref_cost(3, set, q) << ", optimum " << best;
    release_obj_set(s);
}

}  // namespace

/* Query (0, 0) with keywords {1, 2}: A (distance 1, {1}), B (distance 2,
 * {2}) and C ({1, 2}) at the distance of each case.  The deep variant adds
 * far objects with other keywords so that the tree has inner nodes. */
TEST_F(SumExactTest, WorkedQueries)
{
    struct Case {
        float c_dist;
        std::vector<int> ids;
        double cost;
        const char* why;
    } cases[] = {
        {2.5f, {3}, 2.5, "C alone covers the full set while it is not final"},
        {3.5f, {2, 1}, 3.0, "C is farther than the valued full set, which becomes final; B in front"},
        {3.0f, {3}, 3.0, "C at exactly the full set's cost still replaces it"},
    };
    for (int fillers : {0, 80}) {
        for (const Case& c : cases) {
            std::vector<float> coords = {1, 0, 0, 2, c.c_dist, 0};
            std::vector<std::vector<double>> keys = {{1}, {2}, {1, 2}};
            add_far_fillers(coords, keys, fillers);
            index_data(ref_make_data(&test_mem, (int)keys.size(), 2, coords.data(), keys));
            const float qc[] = {0, 0};
            query_t* q = ref_make_query(2, qc, {1, 2});
            for (const Algorithm& alg : exact_algorithms) {
                obj_set_t* s = alg.run(&test_mem, &test_tree, q);
                ASSERT_NE(s, nullptr) << alg.name << ": " << c.why;
                EXPECT_EQ(ids_of(ref_set_of(s)), c.ids) << alg.name << ", fillers " << fillers << ": " << c.why;
                EXPECT_DOUBLE_EQ(ref_cost(3, ref_set_of(s), q), c.cost) << alg.name << ": " << c.why;
                release_obj_set(s);
            }
            ref_release_query(q);
            drop_index();
        }
    }
}

/* On a one-leaf tree (4 objects) and on a deeper one (120 objects). */
TEST_F(SumExactTest, NoAnswerAndSingleKeyword)
{
    for (int obj_n : {4, 120}) {
        ref_gen_t gen = ref_gen_default();
        gen.obj_n = obj_n;
        gen.grid = 0;
        index_data(ref_random_data(&test_mem, 7, gen));
        for (const Algorithm& alg : exact_algorithms) {
            const float qc[] = {50, 50};
            query_t* missing = ref_make_query(2, qc, {1, 1000});
            EXPECT_EQ(alg.run(&test_mem, &test_tree, missing), nullptr) << alg.name << ": a keyword that no object holds";
            ref_release_query(missing);

            query_t* empty = ref_make_query(2, qc, {});
            EXPECT_EQ(alg.run(&test_mem, &test_tree, empty), nullptr) << alg.name << ": a query without keywords";
            ref_release_query(empty);

            for (double key = 1; key <= gen.vocab; key++) {
                query_t* single = ref_make_query(2, qc, {key});
                obj_set_t* s = alg.run(&test_mem, &test_tree, single);
                std::vector<obj_t*> nearest = ref_nn_holders(data(), single->loc_v, key, NULL);
                if (nearest.empty()) {
                    EXPECT_EQ(s, nullptr) << alg.name << ": keyword " << key << " is held by no object";
                    ref_release_query(single);
                    continue;
                }
                ASSERT_NE(s, nullptr) << alg.name;
                ASSERT_EQ(s->obj_n, 1) << alg.name << ": one object suffices for one keyword";
                EXPECT_NE(std::find(nearest.begin(), nearest.end(), s->head->next->obj_v), nearest.end())
                    << alg.name << ": the nearest holder of keyword " << key;
                release_obj_set(s);
                ref_release_query(single);
            }
        }
    }
}

/* Random instances of 5 to 300 objects, on grids (many equal distances) and
 * with uniform coordinates, some in three dimensions, 2 to 6 query keywords;
 * the configured measure changes from instance to instance and must not
 * matter. */
TEST_F(SumExactTest, OptimalSumOnRandomInstances)
{
    int compared = 0;
    for (unsigned seed = 1; seed <= 160; seed++) {
        ref_gen_t gen = ref_gen_default();
        gen.obj_n = 5 + (int)(seed * 37 % 296);
        gen.grid = seed % 3 == 0 ? 0 : 4 + (int)(seed % 9);
        gen.vocab = 6 + (int)(seed % 5);
        gen.max_keys = 1 + (int)(seed % 4);
        gen.dim = seed % 10 == 0 ? 3 : 2;
        index_data(ref_random_data(&test_mem, seed, gen));
        int key_n = 2 + (int)(seed % 5);
        query_t* q = ref_random_query(seed * 7919u, data(), gen, key_n);
        double best = ref_opt_cost(data(), q, 3);
        for (const Algorithm& alg : exact_algorithms) {
            obj_set_t* s = alg.run(&test_mem, &test_tree, q);
            std::string where = std::string(alg.name) + ", seed " + std::to_string(seed);
            if (std::isinf(best)) {
                EXPECT_EQ(s, nullptr) << where;
                continue;
            }
            expect_sum_optimum(s, q, best, where);
            compared++;
        }
        ref_release_query(q);
        drop_index();
    }
    EXPECT_GE(compared, 300) << "most random queries must have an answer";
}

/* Place data: ascending keyword ids, a country keyword held by a whole
 * cluster, co-located places (equal distances), degrees and [0, 1]. */
TEST_F(SumExactTest, OptimalSumOnPlaceData)
{
    int compared = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        index_data(ref_gazetteer_data(&test_mem, seed, 20 + (int)(seed * 37 % 181), seed % 2 == 0));
        query_t* q = ref_gazetteer_query(seed * 7919u, data(), 2 + (int)(seed % 4));
        double best = ref_opt_cost(data(), q, 3);
        for (const Algorithm& alg : exact_algorithms) {
            obj_set_t* s = alg.run(&test_mem, &test_tree, q);
            std::string where = std::string(alg.name) + ", seed " + std::to_string(seed);
            expect_sum_optimum(s, q, best, where + ": every query keyword occurs");
            compared++;
        }
        ref_release_query(q);
        drop_index();
    }
    EXPECT_EQ(compared, 120);
}
