/* Small hand-made instances of the node-set searches: where they stop, which
 * start they take, and which of two equally cheap answers they keep. */
#include <gtest/gtest.h>

#include "cost.h"
#include "korr_alg.h"
#include "korr_alg_new.h"
#include "korr_exact.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

/* A dataset of points with keyword lists, its tree and keyword counts, and
 * a query at (0, 0). */
struct world {
    data_t* data;
    query_t* q;
    key_freq_t freq;
    world(const std::vector<float>& coords, const std::vector<std::vector<double>>& keys,
          const std::vector<double>& q_keys)
    {
        data = ref_make_data(&test_mem, (int)keys.size(), 2, coords.data(), keys);
        const float qc[] = {0, 0};
        q = ref_make_query(2, qc, q_keys);
        count_key_freq(data, &freq);
        reset_test_counters();
        build_IRTree(&test_mem, &test_tree, data);
    }
    ~world()
    {
        release_IRTree(&test_tree, 0);
        ref_release_query(q);
        release_data(data);
    }
    obj_t* obj(int i) { return &data->obj_v[i]; }
};

std::vector<obj_t*> answer_and_release(obj_set_t* S)
{
    std::vector<obj_t*> v = ref_set_of(S);
    release_obj_set(S);
    return v;
}

} // namespace

/* The query lies on an object holding both keywords: the nearest-neighbour
 * set costs 0, the root's lower bound is not below it, and the search stops
 * at the first node set. */
TEST(KorrFixtures, ExactSearchStopsAtOnceOnAZeroCostStart)
{
    world w({0, 0, 4, 0, 0, 7}, {{1, 2}, {1}, {2}}, {1, 2});
    int measure = 1;
    float before = test_stat.node_set_n;
    std::vector<obj_t*> got = answer_and_release(Korr_Exact(&test_mem, &test_stat, &test_tree, w.q, measure));
    EXPECT_EQ(got, answer_and_release(Korr_Appro1(&test_mem, &test_tree, w.q)));
    EXPECT_EQ(test_stat.node_set_n, before);
}

/* A = (3, 0) holds 1, B = (5.5, 0) holds the rarer 2, C = (60, 0) holds 1.
 * Under measure 6 the start {B, A} costs max(3, 2.5) = 3, and B, the
 * nearest holder of keyword 2, lies 5.5 away: the walk ends before any
 * candidate is built.  Under measure 1 the start costs 5.5 + 2.5 = 8 and
 * the candidate around B is built (and is no cheaper). */
TEST(KorrFixtures, RevisedApproximationStopsAtTheStartCost)
{
    world w({3, 0, 5.5f, 0, 60, 0}, {{1}, {2}, {1}}, {1, 2});
    struct Case { int tag; float built; std::vector<obj_t*> got; } cases[] = {
        {6, 1, {w.obj(1), w.obj(0)}},
        {1, 2, {w.obj(1), w.obj(0)}},
    };
    for (const Case& c : cases) {
        int measure = c.tag;
        float before = test_stat.n_k;
        std::vector<obj_t*> got = answer_and_release(Korr_Appro2_new(&test_mem, &test_stat, &test_tree, w.q, measure, &w.freq));
        EXPECT_EQ(test_stat.n_k - before, c.built) << "measure " << c.tag;
        EXPECT_EQ(got, c.got) << "measure " << c.tag << ": the start set, unchanged";
    }
    /* The exact search starts from the nearest-neighbour set under 5 and 6
     * (one set counted) and from the revised approximation otherwise. */
    struct Start { int tag; float built; } starts[] = {{5, 1}, {6, 1}, {1, 3}, {2, 3}, {7, 3}};
    for (const Start& s : starts) {
        float before = test_stat.n_k;
        release_obj_set(Korr_Exact_new(&test_mem, &test_stat, &test_tree, w.q, s.tag, &w.freq));
        EXPECT_EQ(test_stat.n_k - before, s.built) << "measure " << s.tag;
    }
}

/* A = (3, 0) holds the rare keyword 1, B = (0, 4) and C = (50, 50) hold 2;
 * the query lists 2 before 1, so the nearest-neighbour set is listed A, B.
 * The only group, {B, A}, costs exactly as much and must not replace it. */
TEST(KorrFixtures, EquallyCheapGroupKeepsTheStart)
{
    world w({3, 0, 0, 4, 50, 50}, {{1}, {2}, {2}}, {2, 1});
    for (int tag : {1, 2, 7}) {
        std::vector<obj_t*> got = answer_and_release(Korr_Exact_new(&test_mem, &test_stat, &test_tree, w.q, tag, &w.freq));
        EXPECT_EQ(got, (std::vector<obj_t*>{w.obj(0), w.obj(1)})) << "measure " << tag;
    }
}

/* A = (1, 0) is the nearest holder of both query keywords: every search of
 * the family answers {A}, listing A once, under every measure. */
TEST(KorrFixtures, NearestHolderOfEveryKeywordIsListedOnce)
{
    world w({1, 0, 3, 0}, {{1, 2}, {1}}, {1, 2});
    const std::vector<obj_t*> once = {w.obj(0)};
    for (int tag = 1; tag <= 8; tag++) {
        int measure = tag;
        EXPECT_EQ(answer_and_release(Korr_Appro1(&test_mem, &test_tree, w.q)), once) << "measure " << tag;
        mexo_error_t err;
        EXPECT_EQ(answer_and_release(Korr_Appro2(&test_mem, &test_stat, &test_tree, w.q, measure, &err)), once) << "measure " << tag;
        EXPECT_EQ(answer_and_release(Korr_Appro2_new(&test_mem, &test_stat, &test_tree, w.q, measure, &w.freq)), once) << "measure " << tag;
        EXPECT_EQ(answer_and_release(Korr_Exact(&test_mem, &test_stat, &test_tree, w.q, measure)), once) << "measure " << tag;
        if (tag != 3 && tag != 4 && tag != 8) {
            EXPECT_EQ(answer_and_release(Korr_Exact_new(&test_mem, &test_stat, &test_tree, w.q, tag, &w.freq)), once) << "measure " << tag;
        }
    }
}
