/*
 * The pair pool against the tree walk it stands in for, on place data in
 * degrees and in [0, 1] (co-located places, a country keyword held by a
 * whole cluster, queries holding several keywords of one place): a lookup
 * gives the two-disk range query's objects in its order (and tells whether
 * one lies in a band of query distances), and the pair loop
 * and the nearer-member join give the same answers and leave the same
 * counter and peak with the pool as without it; so does the completion of a
 * triple from its candidates' holder lists instead of the candidate set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cost.h"
#include "gazetteer_data.h"
#include "geometry.h"
#include "keyword_set.h"
#include "keyword_mask.h"
#include "lent_masks.h"
#include "range_query.h"
#include "records.h"
#include "test_tree.h"
#include "triple.h"
#include "unified.h"
#include "unified_fixture.h"
#include "unified_pool.h"
#include "unified_retrieval.h"

namespace {

/* Pairs of relevant objects: random ones, and each object with the one
 * after it in the dataset (often at the same location). */
std::vector<std::pair<obj_t*, obj_t*>> some_pairs(const data_t* data, query_t* q, unsigned seed)
{
    std::vector<obj_t*> rel;
    for (int i = 0; i < data->obj_n; i++)
        if (ref_is_relevant(&data->obj_v[i], q))
            rel.push_back(&data->obj_v[i]);
    std::vector<std::pair<obj_t*, obj_t*>> pairs;
    if (rel.size() < 2)
        return pairs;
    std::mt19937 rng(seed);
    for (int t = 0; t < 60; t++)
        pairs.push_back({rel[rng() % rel.size()], rel[rng() % rel.size()]});
    for (size_t i = 0; i + 1 < rel.size() && i < 60; i++)
        pairs.push_back({rel[i], rel[i + 1]});
    return pairs;
}

/* The pool's radius for the pairs, as the exact search takes it. */
double reach_of(const std::vector<std::pair<obj_t*, obj_t*>>& pairs, query_t* q)
{
    double reach = 0;
    for (const auto& p : pairs)
        reach = std::max(reach, std::min(dist_obj_query(p.first, q), dist_obj_query(p.second, q)) +
                                    calc_dist_obj(p.first, p.second, test_tree.dim));
    return reach * (1 + 1e-5);
}

struct counters {
    double now, peak;
};

/* What a search left: its answer in order, its cost and the counters. */
struct search_outcome {
    std::vector<obj_t*> set;
    double cost;
    counters after;
};

/* The outcome of the search that just ran on curSet; releases curSet. */
search_outcome outcome_of(obj_set_t* curSet, double curCost)
{
    search_outcome o = {ref_set_of(curSet), curCost, {test_mem.v, test_mem.peak}};
    release_obj_set(curSet);
    return o;
}

/* The search with the pool's help against the one without. */
void expect_same_outcome(const search_outcome& with, const search_outcome& without, int measure)
{
    ASSERT_EQ(with.set, without.set) << "measure " << measure;
    EXPECT_EQ(with.cost, without.cost);
    EXPECT_EQ(with.after.now, without.after.now);
    EXPECT_EQ(with.after.peak, without.after.peak) << "measure " << measure;
}

class PoolFixture : public ::testing::Test {
protected:
    unified_world w;
    void TearDown() override
    {
        if (w.data != NULL)
            release_world(w);
    }
    /* Runs f on every query of a few place datasets with the pairs and a pool over them. */
    template <typename F>
    void each_query(F f)
    {
        for (unsigned seed = 1; seed <= 4; seed++) {
            build_world(w, ref_gazetteer_data(&test_mem, seed, 300 + 150 * (int)seed, seed % 2 == 0));
            for (int t = 0; t < 6; t++) {
                query_t* q = ref_gazetteer_query(seed * 53 + t, w.data, 2 + t % 4);
                std::vector<std::pair<obj_t*, obj_t*>> pairs = some_pairs(w.data, q, seed + t);
                pair_pool_t pool;
                {
                    lent_masks lent(q, &test_tree); /* a pool is built over keyword masks */
                    pool_build(&pool, &test_tree, q, reach_of(pairs, q));
                    f(q, pairs, &pool);
                }
                ref_release_query(q);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
            release_world(w);
        }
    }
};

TEST_F(PoolFixture, LookupGivesTheTwoDiskWalksObjectsInOrder)
{
    long served = 0, covered = 0;
    each_query([&](query_t* q, const std::vector<std::pair<obj_t*, obj_t*>>& pairs, pair_pool_t* pool) {
        ASSERT_TRUE(pool->usable);
        for (const auto& p : pairs) {
            double d = calc_dist_obj(p.first, p.second, test_tree.dim);
            disk_t* d1 = disk_around_obj(&test_mem, p.first, d, test_tree.dim);
            disk_t* d2 = disk_around_obj(&test_mem, p.second, d, test_tree.dim);
            obj_set_t* R = range_query(&test_mem, &test_tree, d1, d2, q);
            std::vector<obj_t*> want = ref_set_of(R);
            std::reverse(want.begin(), want.end());
            std::vector<int> hits;
            uint64_t bits = 0;
            mask_use_query(q);
            if (pool_two_disks(pool, d1, d2, hits, bits)) {
                served++;
                std::sort(hits.begin(), hits.end());
                std::vector<obj_t*> got;
                uint64_t union_bits = 0;
                for (int i : hits) {
                    got.push_back(pool->obj[i]);
                    union_bits |= obj_mask(q->masks, pool->obj[i]);
                }
                ASSERT_EQ(got, want);
                EXPECT_EQ(bits, union_bits);
                EXPECT_GE(pool_bound(pool, d1, d2), (long)hits.size());
                /* Query-distance bands, one closed at a hit's own distance. */
                double dq = dist_obj_query(p.first, q);
                for (auto band : {std::make_pair(0.0, dq), std::make_pair(dq, dq),
                                  std::make_pair(dq * 0.5, dq * 0.9)}) {
                    bool any = false;
                    for (obj_t* o : got) {
                        double e = dist_obj_query(o, q);
                        any = any || (band.first <= e && e <= band.second);
                    }
                    EXPECT_EQ(pool_band_hit(pool, d1, d2, band.first, band.second), any);
                }
                for (uint64_t need : {pool->all_bits, pool->all_bits & ~obj_mask(q->masks, p.first), (uint64_t)1}) {
                    bool all = (bits & need) == need;
                    covered += all;
                    EXPECT_EQ(pool_covers(pool, d1, d2, need), all);
                }
            }
            release_obj_set(R);
            release_disk(d1);
            release_disk(d2);
        }
    });
    EXPECT_GT(served, 1000);
    EXPECT_GT(covered, 100);
}

/* The pair loop and the join from the same best answer and counters, with
 * and without the pool: same answer in the same order, same counters. */
TEST_F(PoolFixture, PairSearchesAnswerAndCountAsWithTheWalk)
{
    const counters starts[] = {{0, 0}, {1000, 1000}, {1000, 1e7}};
    long runs = 0;
    each_query([&](query_t* q, const std::vector<std::pair<obj_t*, obj_t*>>& pairs, pair_pool_t* pool) {
        for (int measure : {1, 2, 5, 6, 7}) {
            double LB = 0, UB = 0;
            obj_set_t* nn = comp_bounds(&test_mem, &test_tree, measure, q, LB, UB);
            if (nn == NULL)
                return;
            remove_identical_obj(nn);
            double start_cost = comp_cost(measure, nn, q);
            pair_scratch_t scratch; /* kept from pair to pair, as the search keeps it */
            for (size_t k = 0; k < pairs.size(); k++) {
                const auto& p = pairs[k];
                const counters& c = starts[k % 3];
                search_outcome out[2];
                for (int with = 0; with < 2; with++) {
                    obj_set_t* curSet = copy_obj_set(&test_mem, nn);
                    double curCost = start_cost;
                    test_mem.v = c.now;
                    test_mem.peak = c.peak;
                    const pair_pool_t* use = with ? pool : NULL;
                    if (measure_uses_closest(measure) && k % 2 == 0)
                        JoinNearerMember(&test_mem, &test_tree, measure, q, p.first, p.second, curSet, curCost, use);
                    else
                        LoopObjPair(&test_mem, &test_tree, measure, q, p.first, p.second, LB, curSet, curCost, &scratch, use);
                    out[with] = outcome_of(curSet, curCost);
                }
                expect_same_outcome(out[1], out[0], measure);
                runs++;
            }
            release_obj_set(nn);
        }
    });
    test_mem.v = test_mem.peak = 0;
    EXPECT_GT(runs, 1000);
}

/* Under the sums, completions of triples from random candidate sets, with
 * the best cost below, at and above the triple's own cost. */
TEST_F(PoolFixture, CompletionFromHolderListsAnswersAndCountsAsFromTheCandidateSet)
{
    long runs = 0, dearer = 0;
    each_query([&](query_t* q, const std::vector<std::pair<obj_t*, obj_t*>>& pairs, pair_pool_t*) {
        std::vector<double> keys = ref_query_keys(q);
        std::mt19937 rng(keys.size() * 7 + pairs.size());
        for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
            tri_t tri_v = {pairs[k + 1].first, pairs[k].first, pairs[k].second};
            obj_set_t* O_t = alloc_obj_set(&test_mem);
            for (int i = (int)(rng() % 200); i > 0; i--)
                add_obj_set_entry(&w.data->obj_v[rng() % w.data->obj_n], O_t);
            std::vector<double> missing;
            for (double key : keys)
                if (rng() % 2 == 0)
                    missing.push_back(key);
            if (missing.empty())
                missing.push_back(keys[0]);
            psi_t* psi = ref_make_psi(missing);
            ASSERT_TRUE(mask_use_query(q));
            /* Per keyword position the holders, the oldest member of O_t first. */
            std::vector<obj_t*> members = ref_set_of(O_t);
            std::reverse(members.begin(), members.end());
            std::vector<std::vector<obj_t*>> holders(64);
            for (obj_t* o : members)
                for (size_t b = 0; b < keys.size(); b++)
                    if (ref_has_key(o, keys[b]))
                        holders[b].push_back(o);
            for (int measure : {3, 7}) {
                obj_set_t* T = const_obj_set(&test_mem, &tri_v);
                double own = comp_cost(measure, T, q);
                release_obj_set(T);
                for (double factor : {0.5, 1.0, 1.5}) {
                    search_outcome out[2];
                    bool found[2];
                    for (int with = 0; with < 2; with++) {
                        obj_set_t* curSet = alloc_obj_set(&test_mem);
                        double curCost = own * factor;
                        test_mem.v = 500;
                        test_mem.peak = k % 4 == 0 ? 500 : 1e7;
                        found[with] = EnumerateSubset(&test_mem, measure, O_t, psi, &tri_v, q, curSet, curCost,
                                                      calc_dist_obj(tri_v.o_1, tri_v.o_2, test_tree.dim),
                                                      with ? holders.data() : NULL);
                        out[with] = outcome_of(curSet, curCost);
                    }
                    expect_same_outcome(out[1], out[0], measure);
                    EXPECT_EQ(found[1], found[0]);
                    dearer += own > own * factor;
                    runs++;
                }
            }
            ref_release_psi(psi);
            release_obj_set(O_t);
        }
    });
    test_mem.v = test_mem.peak = 0;
    EXPECT_GT(runs, 500);
    EXPECT_GT(dearer, 100);
}

} // namespace
