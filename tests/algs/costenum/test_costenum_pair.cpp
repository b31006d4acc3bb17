/* The pair tree (initial filling, trimming and extension per owner) against
 * a stably sorted list of the admitted pairs, and the achievability tests of
 * one owner: skipped pairs, pairs of equal distance, triples that cover the
 * query alone, and the query-location test of measure 2. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "costenum.h"
#include "costenum_world.h"
#include "fixture_objects.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

typedef std::tuple<double, obj_t*, obj_t*> pair_t; /* key, obj_v1, obj_v2 */

std::vector<pair_t> pairs_in_order(bst_t* T)
{
    std::vector<pair_t> v;
    for (bst_node_t* x = bst_get_min(T->root); x != NULL; x = bst_successor(x))
        v.push_back(pair_t(x->key, pair_first(x), pair_second(x)));
    EXPECT_EQ((int)v.size(), T->node_n);
    return v;
}

/* Pairs as admitted, kept in insertion order within equal keys. */
struct PairRef {
    std::vector<pair_t> pairs;
    void add(double key, obj_t* a, obj_t* b)
    {
        pair_t p(key, a, b);
        auto at = std::upper_bound(pairs.begin(), pairs.end(), p, [](const pair_t& x, const pair_t& y) {
            return std::get<0>(x) < std::get<0>(y);
        });
        pairs.insert(at, p);
    }
    void trim(double bound)
    {
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [&](const pair_t& p) { return std::get<0>(p) >= bound; }),
                    pairs.end());
    }
};

struct PairTreeTest : LooseObjectsTest {};

TEST_F(PairTreeTest, RandomFillingAndUpdatesMatchTheAdmittedPairs)
{
    srand(5);
    for (int round = 0; round < 90; round++) {
        int measure = 1 + round % 3; /* 3 stands for every measure but 1 and 2 */
        float qc[2] = {0, 0};
        query_t* q = ref_make_query(2, qc, {1});
        std::vector<obj_t*> pool;
        std::vector<obj_t*> region_objs;
        int n = rand() % 7;
        for (int i = 0; i < n; i++) {
            pool.push_back(make_obj(i, (float)(rand() % 5 - 2), (float)(rand() % 5 - 2), {1}));
            region_objs.push_back(pool.back());
        }
        std::vector<obj_t*> owners;
        for (int i = 0; i < 1 + rand() % 5; i++) {
            pool.push_back(make_obj(10 + i, (float)(rand() % 7 - 3), (float)(rand() % 7 - 3), {1}));
            owners.push_back(pool.back());
        }
        std::stable_sort(owners.begin(), owners.end(), [&](obj_t* a, obj_t* b) {
            return ref_dist_obj_loc(a, q->loc_v) < ref_dist_obj_loc(b, q->loc_v);
        });
        double d_last = ref_dist_obj_loc(owners.back(), q->loc_v);
        double d_l = rand() % 4;
        double d_u = d_last + rand() % 5; /* integers: the cuts are met exactly */

        float base = test_mem.v;
        obj_set_t* region = make_obj_set(region_objs);
        bst_t* T = ini_obj_pair(&test_mem, region, owners[0], d_l, d_u, q, measure);
        PairRef ref;
        double d0 = ref_dist_obj_loc(owners[0], q->loc_v);
        for (size_t i = 0; i < region_objs.size(); i++)
            for (size_t j = i; j < region_objs.size(); j++) {
                obj_t* a = region_objs[i];
                obj_t* b = region_objs[j];
                double d = ref_dist_obj(a, b, 2);
                bool in = measure == 1
                              ? d_l - std::min(ref_dist_obj_loc(a, q->loc_v), ref_dist_obj_loc(b, q->loc_v)) <= d &&
                                    d < d_u - d0
                              : d0 < d && d < d_u;
                if (in)
                    ref.add(d, a, b);
            }
        EXPECT_EQ(pairs_in_order(T), ref.pairs) << "round " << round;
        EXPECT_FLOAT_EQ(test_mem.v - base, 32 + 88 * T->node_n + 88 + 72 * n);

        for (obj_t* o : owners) {
            double d_o = ref_dist_obj_loc(o, q->loc_v);
            double d_high = measure == 1 ? d_u - d_o : d_u;
            update_obj_pair(T, region, o, d_u, q, measure);
            ref.trim(d_high);
            region_objs.insert(region_objs.begin(), o);
            for (obj_t* x : region_objs) {
                double d = ref_dist_obj(x, o, 2);
                if (measure == 1 ? 0 <= d && d < d_high : d_o < d && d < d_high)
                    ref.add(d, x, o);
            }
            EXPECT_EQ(pairs_in_order(T), ref.pairs) << "round " << round;
            EXPECT_EQ(ref_set_of(region), region_objs);
        }
        EXPECT_FLOAT_EQ(test_mem.v - base, 32 + 88 * T->node_n + 88 + 72 * region->obj_n);
        bst_release(T);
        release_obj_set(region);
        for (obj_t* o : pool)
            free_obj(o);
        ref_release_query(q);
    }
}

TEST_F(PairTreeTest, WorkedCuts)
{
    float qc[2] = {0, 0};
    query_t* q = ref_make_query(2, qc, {1});
    obj_t* o = make_obj(1, 3, 0, {1});    /* owner at distance 3 */
    obj_t* near = make_obj(2, 1, 0, {1}); /* 2 from the owner */
    obj_t* far = make_obj(3, 0, 2, {1});  /* sqrt 13 from the owner */
    struct Case {
        const char* why;
        int measure;
        double d_u;
        std::vector<pair_t> expect;
    } cases[] = {
        {"measure 1: self pair when the cut is positive; the pair at the cut is left out", 1, 5,
         {pair_t(0, o, o)}},
        {"measure 1: no self pair at a zero cut", 1, 3, {}},
        {"measure 1: a larger bound admits the near pair after the self pair", 1, 5.5,
         {pair_t(0, o, o), pair_t(2, near, o)}},
        {"measure 2: pairs no longer than the owner's distance never enter", 2, 100,
         {pair_t(sqrt(13.0), far, o)}},
        {"measure 2: a pair at exactly the bound is left out", 2, sqrt(13.0), {}},
    };
    for (const Case& c : cases) {
        int measure = c.measure;
        obj_set_t* region = make_obj_set({near, far});
        bst_t* T = ini_obj_pair(&test_mem, region, o, 0, c.d_u, q, measure);
        bst_trim(T, -1); /* keep only the pairs the owner forms */
        update_obj_pair(T, region, o, c.d_u, q, measure);
        EXPECT_EQ(pairs_in_order(T), c.expect) << c.why;
        bst_release(T);
        release_obj_set(region);
    }
    /* The trim removes pairs at exactly the new cut before extending. */
    int measure = 1;
    obj_set_t* region = alloc_obj_set(&test_mem);
    bst_t* T = ini_obj_pair(&test_mem, region, o, 0, 5, q, measure);
    EXPECT_EQ(T->node_n, 0);
    process_obj_pair(near, far, 2, T);
    process_obj_pair(near, near, 1.5, T);
    float mem = test_mem.v;
    update_obj_pair(T, region, o, 5, q, measure); /* cut 5 - 3 = 2 */
    EXPECT_EQ(pairs_in_order(T), (std::vector<pair_t>{pair_t(0, o, o), pair_t(1.5, near, near)}));
    EXPECT_FLOAT_EQ(test_mem.v - mem, -88 + 72 + 88);
    bst_release(T);
    release_obj_set(region);
    free_obj(o);
    free_obj(near);
    free_obj(far);
    ref_release_query(q);
}

TEST(CostEnumExact, TripleCoveringTheQueryNeedsNoRegion)
{
    World w(points({3, 0, 1, 0, 0, 1}, {{1}, {2}, {3}}));
    query_t* q = query_at(0, 0, {1, 2, 3});
    tri_t t = {w.obj(0), w.obj(1), w.obj(2)};
    obj_set_t* S = AchievabilityCheck(&test_mem, &test_stat, &test_tree, t, q);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(ref_set_of(S), (std::vector<obj_t*>{w.obj(2), w.obj(1), w.obj(0)}));
    EXPECT_FLOAT_EQ(test_stat.O_t_size_sum, 0);
    EXPECT_FLOAT_EQ(test_stat.psi_n_sum, 0);
    release_obj_set(S);
    ref_release_query(q);
}

TEST(CostEnumExact, EqualPairsAreTriedInInsertionOrder)
{
    /* Both pairs are 2 apart and 1 from the owner, and each completes the
     * query with the owner; the pair inserted first wins. */
    World w(points({2, 0, 2, 1, 2, -1, 3, 0, 1, 0}, {{1}, {2}, {3}, {2}, {3}}));
    query_t* q = query_at(0, 0, {1, 2, 3});
    int measure = 1;
    obj_t* o = w.obj(0);
    for (int first = 0; first < 2; first++) {
        bst_t* T = bst_ini(&test_mem);
        obj_t* a[2] = {w.obj(1), w.obj(3)};
        obj_t* b[2] = {w.obj(2), w.obj(4)};
        process_obj_pair(a[first], b[first], 2, T);
        process_obj_pair(a[1 - first], b[1 - first], 2, T);
        obj_set_t* S = ConstructFeasibleSet_Exact(&test_mem, &test_stat, &test_tree, o, q, measure, T);
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(ref_set_of(S), (std::vector<obj_t*>{b[first], a[first], o}));
        release_obj_set(S);
        bst_release(T);
    }
    EXPECT_FLOAT_EQ(test_stat.achi_sum, 2);
    ref_release_query(q);
}

TEST(CostEnumExact, PairCloserThanTheOwnerIsSkippedUncounted)
{
    /* The pair is 1 apart, but the owner is 2 from one of its members. */
    World w(points({3, 0, 1, 0, 1, 1}, {{1}, {2}, {3}}));
    query_t* q = query_at(0, 0, {1, 2, 3});
    int measure = 1;
    bst_t* T = bst_ini(&test_mem);
    process_obj_pair(w.obj(1), w.obj(2), 1, T);
    EXPECT_EQ(ConstructFeasibleSet_Exact(&test_mem, &test_stat, &test_tree, w.obj(0), q, measure, T), nullptr);
    EXPECT_FLOAT_EQ(test_stat.achi_sum, 0);
    bst_release(T);
    /* An empty tree: under measure 1 nothing is tested; under measure 2 the
     * query-location test runs once and finds the pair's members within 3
     * of the query and of the owner, chosen in keyword order. */
    T = bst_ini(&test_mem);
    EXPECT_EQ(ConstructFeasibleSet_Exact(&test_mem, &test_stat, &test_tree, w.obj(0), q, measure, T), nullptr);
    EXPECT_FLOAT_EQ(test_stat.achi_sum, 0);
    measure = 2;
    obj_set_t* S = ConstructFeasibleSet_Exact(&test_mem, &test_stat, &test_tree, w.obj(0), q, measure, T);
    EXPECT_FLOAT_EQ(test_stat.achi_sum, 1);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(ref_set_of(S), (std::vector<obj_t*>{w.obj(0), w.obj(0), w.obj(1), w.obj(2)}));
    EXPECT_FLOAT_EQ(test_stat.psi_n_sum, 2);
    release_obj_set(S);
    bst_release(T);
    ref_release_query(q);
}

TEST(CostEnumExact, QueryLocationTestNeverReturnsTheQueryLocationObject)
{
    /* The owner at 3 and a holder of keyword 2 within 3 of the query and of
     * the owner; a holder farther out is never chosen. */
    World w(points({3, 0, 0, 3, 2, 1}, {{1}, {2}, {2}}));
    query_t* q = query_at(0, 0, {1, 2});
    obj_t* o_q = alloc_query_loc_obj(q);
    EXPECT_TRUE(is_query_loc_obj(o_q));
    EXPECT_FALSE(is_query_loc_obj(w.obj(0)));
    tri_t t = {w.obj(0), w.obj(0), o_q};
    obj_set_t* S = AchievabilityCheck(&test_mem, &test_stat, &test_tree, t, q);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(ref_set_of(S), (std::vector<obj_t*>{w.obj(0), w.obj(0), w.obj(2)}));
    /* Relevant objects within 3 of the query and of the owner: the owner and (2, 1). */
    EXPECT_FLOAT_EQ(test_stat.O_t_size_sum, 2);
    release_obj_set(S);
    release_query_loc_obj(o_q);
    ref_release_query(q);
}

} // namespace
