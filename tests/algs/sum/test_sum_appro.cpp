/* Greedy sum approximation (algorithm 9): the worked cases, the answers for
 * queries with missing or no keywords, the whole taking sequence against a
 * brute-force greedy, never below the optimal sum, and the heap's state
 * checked after every step (every rescale included). */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixture_objects.h"
#include "reference.h"
#include "sum_alg.h"
#include "sum_alg_appro.h"
#include "sum_fixture.h"
#include "test_tree.h"

namespace {

struct SumApproTest : SumTreeTest {};

int count_held(obj_t* o, const std::vector<double>& keys)
{
    int n = 0;
    for (double k : keys)
        n += ref_has_key(o, k) ? 1 : 0;
    return n;
}

/* Keywords of keys held by some object below the node, found by walking the
 * subtree (not through its inverted file). */
void keys_below(node_t* node_v, const std::vector<double>& keys, std::vector<bool>& held)
{
    for (int c = 0; c < node_v->num; c++) {
        if (node_v->level == 0) {
            for (size_t k = 0; k < keys.size(); k++)
                held[k] = held[k] || ref_has_key((obj_t*)node_v->child[c], keys[k]);
        } else {
            keys_below((node_t*)node_v->child[c], keys, held);
        }
    }
}

int count_below(node_t* node_v, const std::vector<double>& keys)
{
    std::vector<bool> held(keys.size(), false);
    keys_below(node_v, keys, held);
    return (int)std::count(held.begin(), held.end(), true);
}

/* Distance from the query to the rectangle the parent stores for the node. */
double node_dist(node_t* node_v, const query_t* q)
{
    range* r = node_v->parent->MBRs[node_v->loc];
    double sum = 0;
    for (int j = 0; j < q->loc_v->dim; j++) {
        float c = q->loc_v->coord[j];
        float gap = c < r[j].min ? r[j].min - c : (c > r[j].max ? c - r[j].max : 0.0f);
        sum += (double)gap * (double)gap;
    }
    return std::sqrt(sum);
}

/* The state after a step: heap order and positions; every queued entry has
 * key = distance / its number of uncovered keywords (at least one); every
 * slot out of play has key -1; mSet is the query minus what V covers. */
void expect_appro_state(const sum_appro_t& s, const query_t* q, const std::string& where)
{
    const b_heap_t* U = s.U;
    std::vector<double> uncovered = ref_missing_keys(ref_set_of(s.V), ref_query_keys(q));
    std::vector<double> m = keys_of(s.mSet->k_head);
    EXPECT_EQ(m, uncovered) << where << ": mSet keeps the uncovered keywords in query order";
    EXPECT_EQ(s.mSet->key_n, (int)m.size()) << where;

    std::vector<bool> queued(s.rear, false);
    for (int p = 1; p <= U->rear; p++) {
        int e = U->h_arr[p];
        ASSERT_TRUE(e >= 1 && e < s.rear) << where;
        queued[e] = true;
        const h_obj_t& h = U->obj_arr[e];
        ASSERT_EQ(h.loc, p) << where;
        if (p >= 2) {
            ASSERT_GE(h.key, U->obj_arr[U->h_arr[p / 2]].key) << where << ": heap order at " << p;
        }
        double dist;
        int cnt;
        if (h.e_tag == 2) {
            dist = ref_dist_obj_loc((obj_t*)h.element, q->loc_v);
            cnt = count_held((obj_t*)h.element, uncovered);
        } else {
            node_t* n = (node_t*)h.element;
            if (n->parent == NULL) {
                EXPECT_EQ(h.key, 0.0) << where << ": the root is queued with key 0";
                continue;
            }
            dist = node_dist(n, q);
            cnt = count_below(n, uncovered);
        }
        ASSERT_GT(cnt, 0) << where << ": a queued entry holds an uncovered keyword";
        EXPECT_NEAR(h.key, dist / cnt, 1e-9 * (1 + dist)) << where << ": key of element " << e;
    }
    for (int e = 1; e < s.rear; e++) {
        if (!queued[e]) {
            EXPECT_EQ(U->obj_arr[e].key, -1.0) << where << ": element " << e << " is out of play";
        }
    }
}

/* Greedy by plain loops: the object with the least distance per uncovered
 * keyword, first in array order on ties, until all is covered. */
std::vector<obj_t*> brute_greedy(const data_t* data, const query_t* q)
{
    std::vector<double> uncovered = ref_query_keys(q);
    std::vector<obj_t*> taken;
    while (!uncovered.empty()) {
        obj_t* best = NULL;
        double best_key = INFINITY;
        for (int i = 0; i < data->obj_n; i++) {
            int cnt = count_held(&data->obj_v[i], uncovered);
            if (cnt == 0)
                continue;
            double key = ref_dist_obj_loc(&data->obj_v[i], q->loc_v) / cnt;
            if (key < best_key) {
                best_key = key;
                best = &data->obj_v[i];
            }
        }
        if (best == NULL)
            break;
        taken.insert(taken.begin(), best); /* the answer lists the last taken first */
        std::vector<double> rest;
        for (double k : uncovered)
            if (!ref_has_key(best, k))
                rest.push_back(k);
        uncovered = rest;
    }
    return taken;
}

}  // namespace

/* Query (0, 0).  Each case lists objects (x, y, keywords), the query
 * keywords and the expected ids, last taken first. */
TEST_F(SumApproTest, WorkedCases)
{
    struct Case {
        std::vector<float> coords;
        std::vector<std::vector<double>> keys;
        std::vector<double> q_keys;
        std::vector<int> ids;
        const char* why;
    } cases[] = {
        {{3, 0, 0, 1.5f, 0, 2, 0, 4}, {{1, 2, 3}, {1}, {2}, {3}}, {1, 2, 3}, {1},
         "one object with every keyword, 1 per keyword, beats nearer single holders"},
        {{4, 0, 3, 0}, {{1, 2}, {1}}, {1, 2}, {1},
         "A: 4 / 2 = 2 beats B: 3 / 1, and A covers both"},
        {{1, 0, 0, 1.2f, 5, 0}, {{1}, {1}, {2}}, {1, 2}, {3, 1},
         "after A, the nearer B holds only covered keywords and is dropped"},
        {{0, 2, 3, 0, 0, 7}, {{1}, {2}, {3}}, {3, 1, 2}, {3, 2, 1},
         "taken in increasing distance, listed in reverse order of taking"},
    };
    for (int fillers : {0, 80}) {
        for (const Case& c : cases) {
            std::vector<float> coords = c.coords;
            std::vector<std::vector<double>> keys = c.keys;
            add_far_fillers(coords, keys, fillers);
            index_data(ref_make_data(&test_mem, (int)keys.size(), 2, coords.data(), keys));
            const float qc[] = {0, 0};
            query_t* q = ref_make_query(2, qc, c.q_keys);
            float before = test_mem.v;
            obj_set_t* s = Sum_Appro(&test_mem, &test_tree, q);
            EXPECT_EQ(ids_of(ref_set_of(s)), c.ids) << "fillers " << fillers << ": " << c.why;
            release_obj_set(s);
            EXPECT_EQ(test_mem.v, before) << "everything counted is given back: " << c.why;
            ref_release_query(q);
        }
    }
}

TEST_F(SumApproTest, MissingAndNoKeywords)
{
    const float coords[] = {1, 0, 0, 3, 2, 2};
    index_data(ref_make_data(&test_mem, 3, 2, coords, {{1}, {2}, {1, 2}}));
    const float qc[] = {0, 0};
    struct Case {
        std::vector<double> q_keys;
        bool answered;
        const char* why;
    } cases[] = {
        {{}, true, "a query without keywords: an empty set at once"},
        {{77}, false, "no object holds the keyword: the heap runs empty, nothing taken"},
        {{1, 77}, false, "keyword 1 is covered, 77 never: a partial set is no answer"},
        {{77, 1, 2}, false, "the missing keyword first in the query"},
    };
    for (const Case& c : cases) {
        query_t* q = ref_make_query(2, qc, c.q_keys);
        double before = test_mem.v;
        testing::internal::CaptureStdout();
        obj_set_t* s = Sum_Appro(&test_mem, &test_tree, q);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s != nullptr, c.answered) << c.why;
        EXPECT_EQ(out, c.answered ? "" : "No solution exists!\n") << c.why;
        if (s != nullptr) {
            EXPECT_EQ(s->obj_n, 0) << c.why;
        }
        release_obj_set(s);
        EXPECT_EQ(test_mem.v, before) << c.why << ": everything counted, the partial set too, is given back";
        ref_release_query(q);
    }
}

/* Random instances with uniform coordinates (ties improbable): the taking
 * sequence equals the brute-force greedy's, the cover is never cheaper than
 * the optimum, and the state holds after every step. */
TEST_F(SumApproTest, GreedyAgainstBruteForceWithStateAfterEveryStep)
{
    for (unsigned seed = 1; seed <= 120; seed++) {
        ref_gen_t gen = ref_gen_default();
        gen.obj_n = 3 + (int)(seed * 53 % 250);
        gen.grid = 0;
        gen.vocab = 5 + (int)(seed % 6);
        gen.max_keys = 1 + (int)(seed % 4);
        index_data(ref_random_data(&test_mem, seed + 5000, gen));
        query_t* q = ref_random_query(seed * 31u, data(), gen, 2 + (int)(seed % 5));
        std::string where = "seed " + std::to_string(seed);

        sum_appro_t s;
        sum_appro_init(&test_mem, &s, &test_tree, q);
        int steps = 0;
        while (sum_appro_step(&s)) {
            expect_appro_state(s, q, where + ", step " + std::to_string(++steps));
            if (HasFatalFailure())
                break;
        }
        obj_set_t* answer = sum_appro_finish(&s);
        std::vector<obj_t*> set = ref_set_of(answer);
        EXPECT_EQ(ids_of(set), ids_of(brute_greedy(data(), q))) << where;
        EXPECT_TRUE(ref_is_answer(set, q)) << where;
        double best = ref_opt_cost(data(), q, 3);
        EXPECT_TRUE(ref_cost(3, set, q) >= best || ref_cost_eq(ref_cost(3, set, q), best)) << where;
        release_obj_set(answer);
        ref_release_query(q);
    }
}
