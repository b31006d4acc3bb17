/* The reference solver itself: hand-computed costs, nearest holders and
 * optima, and its branch and bound against plain enumeration of every
 * subset of the relevant objects on tiny random instances. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();

struct Fixture {
    data_t* data;
    query_t* q;
};

/* q = (0, 0) with keywords (1, 2); A = (3, 0) {1}, B = (0, 4) {2},
 * C = (6, 0) {1, 2}, D = (0, 1) {9}: AB = 5, AC = 3. */
Fixture abc_fixture()
{
    const float coords[] = {3, 0, 0, 4, 6, 0, 0, 1};
    Fixture f;
    f.data = ref_make_data(&test_mem, 4, 2, coords, {{1}, {2}, {1, 2}, {9}});
    const float qc[] = {0, 0};
    f.q = ref_make_query(2, qc, {1, 2});
    return f;
}

void release(Fixture& f)
{
    ref_release_query(f.q);
    release_data(f.data);
}

TEST(SearchReference, CostTableOnHandComputedSets)
{
    Fixture f = abc_fixture();
    obj_t* A = &f.data->obj_v[0];
    obj_t* B = &f.data->obj_v[1];
    obj_t* C = &f.data->obj_v[2];
    struct Case {
        const char* why;
        std::vector<obj_t*> set;
        double cost[8];
    } cases[] = {
        {"3, 4 from q and 5 apart", {A, B}, {9, 5, 7, 4, 8, 5, 12, 7}},
        {"one object: every measure is its distance", {C}, {6, 6, 6, 6, 6, 6, 6, 6}},
        {"empty set: 0, and +inf for the closest measures", {}, {0, 0, 0, 0, INF, INF, 0, 0}},
        {"a duplicate counts only in the sum", {A, B, A}, {9, 5, 10, 4, 8, 5, 15, 10}},
    };
    for (const Case& c : cases)
        for (int tag = 1; tag <= 8; tag++)
            EXPECT_EQ(ref_cost(tag, c.set, f.q), c.cost[tag - 1]) << c.why << ", measure " << tag;
    EXPECT_EQ(ref_cost(9, {A, B}, f.q), 0.0);
    EXPECT_EQ(ref_cost(0, {A, B}, f.q), 0.0);
    release(f);
}

TEST(SearchReference, NearestHoldersAndRangeWithBoundaries)
{
    Fixture f = abc_fixture();
    obj_t* A = &f.data->obj_v[0];
    obj_t* C = &f.data->obj_v[2];
    EXPECT_EQ(ref_nn_dist(f.data, f.q->loc_v, 1, NULL), 3.0);
    EXPECT_EQ(ref_nn_holders(f.data, f.q->loc_v, 1, NULL), std::vector<obj_t*>({A}));
    EXPECT_EQ(ref_nn_dist(f.data, f.q->loc_v, 7, NULL), INF);
    EXPECT_TRUE(ref_nn_holders(f.data, f.q->loc_v, 7, NULL).empty());

    /* A disk around (6, 0) of radius 3 holds A on its circle and C at its
     * centre; B (distance sqrt 52) is outside. */
    const float c6[] = {6, 0};
    disk_t* d = ref_make_disk(2, c6, 3.0);
    EXPECT_EQ(ref_range(f.data, d, f.q), std::vector<obj_t*>({A, C}));
    EXPECT_EQ(ref_nn_holders(f.data, f.q->loc_v, 1, d), std::vector<obj_t*>({A}));
    EXPECT_EQ(ref_nn_holders(f.data, f.q->loc_v, 2, d), std::vector<obj_t*>({C}));
    d->radius = 2.999;
    EXPECT_EQ(ref_range(f.data, d, f.q), std::vector<obj_t*>({C}));
    EXPECT_EQ(ref_nn_holders(f.data, f.q->loc_v, 1, d), std::vector<obj_t*>({C}));
    ref_release_disk(d);

    /* Equal distances: both holders are reported, in array order. */
    const float coords[] = {0, 5, 3, 4, 5, 0};
    data_t* ties = ref_make_data(&test_mem, 3, 2, coords, {{4}, {4}, {4}});
    EXPECT_EQ(ref_nn_holders(ties, f.q->loc_v, 4, NULL).size(), 3u);
    release_data(ties);
    release(f);
}

TEST(SearchReference, OptimaOnHandComputedInstances)
{
    /* abc: {A, B} wins MaxMax2 (5) and max (4); {C} wins the rest at 6,
     * except MinMax2, where adding A to C gives max(3, 3) = 3. */
    Fixture f = abc_fixture();
    const double abc[8] = {6, 5, 6, 4, 6, 3, 6, 6};
    for (int tag = 1; tag <= 8; tag++)
        EXPECT_EQ(ref_opt_cost(f.data, f.q, tag), abc[tag - 1]) << "measure " << tag;
    std::vector<obj_t*> best;
    ref_opt_cost(f.data, f.q, 6, &best);
    EXPECT_EQ(best.size(), 2u);
    EXPECT_TRUE(ref_covers(best, f.q));
    release(f);

    /* Keyword 1 only in X = (3, 1), keyword 3 only in Y = (3, -1), 2 in
     * both and in e = (1, 0).  Under MinMax the extra object e, which covers
     * no missing keyword, lowers the cost from sqrt 10 + 2 to 1 + sqrt 5.
     * D = (0.9, 0) holds no query keyword; with it MinMax would fall to
     * 0.9 + sqrt 5.41, so it must stay out. */
    const float coords[] = {3, 1, 3, -1, 1, 0, 0.9f, 0};
    data_t* data = ref_make_data(&test_mem, 4, 2, coords, {{1, 2}, {2, 3}, {2}, {9}});
    const float qc[] = {0, 0};
    query_t* q = ref_make_query(2, qc, {1, 2, 3});
    const double s10 = std::sqrt(10.0);
    const double xy[8] = {s10 + 2, s10, 2 * s10, s10, 1 + std::sqrt(5.0), std::sqrt(5.0),
                          2 * s10 + 2, 2 * s10};
    for (int tag = 1; tag <= 8; tag++)
        EXPECT_DOUBLE_EQ(ref_opt_cost(data, q, tag), xy[tag - 1]) << "measure " << tag;

    /* A keyword that no object holds: no cover. */
    query_t* q_none = ref_make_query(2, qc, {1, 7});
    for (int tag = 1; tag <= 8; tag++)
        EXPECT_EQ(ref_opt_cost(data, q_none, tag), INF) << "measure " << tag;
    ref_release_query(q_none);
    ref_release_query(q);
    release_data(data);
}

/* Plain enumeration of every subset of the relevant objects. */
double subset_optimum(const data_t* data, const query_t* q, int tag)
{
    std::vector<obj_t*> rel = ref_range(data, NULL, q);
    double best = INF;
    for (unsigned mask = 0; mask < (1u << rel.size()); mask++) {
        std::vector<obj_t*> set;
        for (size_t i = 0; i < rel.size(); i++)
            if (mask & (1u << i))
                set.push_back(rel[i]);
        if (ref_covers(set, q))
            best = std::min(best, ref_cost(tag, set, q));
    }
    return best;
}

TEST(SearchReference, BranchAndBoundMatchesSubsetEnumeration)
{
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 12;
    gen.grid = 6;
    gen.vocab = 5;
    for (unsigned seed = 1; seed <= 60; seed++) {
        gen.grid = seed % 3 == 0 ? 0 : 6; /* also uniform floats */
        data_t* data = ref_random_data(&test_mem, seed, gen);
        query_t* q = ref_random_query(seed * 7919, data, gen, 1 + seed % 4);
        for (int tag = 1; tag <= 8; tag++) {
            std::vector<obj_t*> best;
            double opt = ref_opt_cost(data, q, tag, &best);
            EXPECT_TRUE(ref_cost_eq(opt, subset_optimum(data, q, tag)))
                << "seed " << seed << ", measure " << tag;
            EXPECT_TRUE(ref_covers(best, q));
            EXPECT_EQ(ref_cost(tag, best, q), opt);
        }
        ref_release_query(q);
        release_data(data);
    }
}

/* The keyword sets, queries and disks made here take the record layer's
 * calls as a search makes them, each charging a counter of its own and
 * none of the fixtures' counters; released either way, nothing is left. */
TEST(SearchReference, MadeRecordsTakeTheRecordLayersCalls)
{
    mem_count_t before = test_mem;
    for (bool record_release : {true, false}) {
        SCOPED_TRACE(record_release ? "released by the record layer" : "released here");
        psi_t* psi = ref_make_psi({4, 2});
        ASSERT_NE(psi->mem, nullptr);
        add_psi_entry(psi, 7);
        EXPECT_EQ(psi->key_n, 3);
        EXPECT_EQ(psi->k_head->next->key, 7) << "added at the front";
        EXPECT_EQ(psi->mem->v, SIZE_K_NODE);
        const float c[] = {0.5f, 0.25f};
        query_t* q = ref_make_query(2, c, {1, 3});
        add_psi_entry(q->psi_v, 9);
        EXPECT_EQ(q->psi_v->key_n, 3);
        disk_t* d = ref_make_disk(2, c, 1.5);
        ASSERT_NE(d->mem, nullptr);
        if (record_release) {
            release_psi(psi);
            release_query(q);
            release_disk(d);
        } else {
            ref_release_psi(psi);
            ref_release_query(q);
            ref_release_disk(d);
        }
    }
    EXPECT_EQ(test_mem.v, before.v);
    EXPECT_EQ(test_mem.peak, before.peak);
}

TEST(SearchReference, RandomFixturesHaveTheAdvertisedShape)
{
    ref_gen_t gen = ref_gen_default();
    data_t* a = ref_random_data(&test_mem, 5, gen);
    data_t* b = ref_random_data(&test_mem, 5, gen);
    int dup_loc = 0, multi_key = 0;
    for (int i = 0; i < a->obj_n; i++) {
        EXPECT_EQ(a->obj_v[i].MBR[0].min, b->obj_v[i].MBR[0].min);
        EXPECT_EQ(a->obj_v[i].MBR[1].min, b->obj_v[i].MBR[1].min);
        if (a->obj_v[i].k_head->next->next != NULL)
            multi_key++;
        for (int j = 0; j < i; j++)
            if (ref_dist_obj(&a->obj_v[i], &a->obj_v[j], 2) == 0)
                dup_loc++;
    }
    EXPECT_GT(dup_loc, 0);
    EXPECT_GT(multi_key, 0);
    query_t* q = ref_random_query(3, a, gen, 4);
    EXPECT_EQ(ref_query_keys(q).size(), 4u);
    for (double key : ref_query_keys(q))
        EXPECT_LT(ref_nn_dist(a, q->loc_v, key, NULL), INF);
    ref_release_query(q);
    release_data(a);
    release_data(b);
}

} // namespace
