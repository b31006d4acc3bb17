/*
 * Cover-Exact's pruning rules, each on an instance where the rule would
 * lose the optimum under another measure: the answer must cost what the
 * brute-force optimum costs, and the instance must show why the rule holds
 * only where the search applies it.  Then its limits: a stopped query ends
 * with a covering set and one more time-out, and the counted memory comes
 * back to where it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "alg_table.h"
#include "config.h"
#include "cpu_time.h"
#include "irtree.h"
#include "query_limit.h"
#include "real_shape.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

/* The limits the tests' queries run under. */
query_limits_t test_limits = query_limits_make();

struct place {
    float x, y;
    std::vector<double> keys;
};

/* A small world: its places in order (ids 1..n, keyword ids numbered by
 * first appearance) and a query at (qx, qy). */
struct world {
    data_t* data;
    query_t* q;
};

world make_world(const std::vector<place>& places, float qx, float qy, const std::vector<double>& qkeys)
{
    std::vector<float> coords;
    std::vector<std::vector<double>> keys;
    for (const place& p : places) {
        coords.push_back(p.x);
        coords.push_back(p.y);
        keys.push_back(p.keys);
    }
    world w;
    w.data = ref_make_data(&test_mem, (int)places.size(), 2, coords.data(), keys);
    float at[2] = {qx, qy};
    w.q = ref_make_query(2, at, qkeys);
    reset_test_counters();
    build_IRTree(&test_mem, &test_tree, w.data);
    return w;
}

void release_world(world& w)
{
    release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
    ref_release_query(w.q);
    release_data(w.data);
}

/* Algorithm 10 as the driver calls it, under the query limits; time_outs
 * gets what the call adds to the time-out counter. */
std::vector<obj_t*> cover_answer(query_t* q, int measure, int* time_outs = nullptr)
{
    struct timespec sta;
    GetCurTime(&sta);
    int outs = 0;
    mexo_config_t cfg = {};
    cfg.alg_opt = 10;
    cfg.cost_measure = measure;
    index_t idx = {test_tree, NULL, NULL};
    query_limit_reason stop;
    mexo_error_t err;
    kw_masks_t masks;
    masks_init(&masks);
    obj_set_t* S = call_alg(&test_mem, &test_stat, &cfg, &idx, &masks, &test_limits, q, sta, outs, stop, &err);
    masks_release(&masks);
    EXPECT_EQ(err.code, ERR_NONE) << err.message;
    if (time_outs != nullptr)
        *time_outs = outs;
    else
        EXPECT_EQ(outs, 0);
    std::vector<obj_t*> got = S != NULL ? ref_set_of(S) : std::vector<obj_t*>();
    if (S != NULL)
        release_obj_set(S);
    return got;
}

/* The least cost under the measure over the sets of distinct relevant
 * places that cover the query and pass the filter, by trying every subset
 * (the worlds here hold a dozen places at most); +inf when none passes. */
double least_cost_where(const world& w, int measure, const std::function<bool(const std::vector<obj_t*>&)>& pass)
{
    std::vector<obj_t*> rel;
    for (int i = 0; i < w.data->obj_n; i++)
        if (ref_is_relevant(&w.data->obj_v[i], w.q))
            rel.push_back(&w.data->obj_v[i]);
    double least = INFINITY;
    for (unsigned pick = 1; pick < (1u << rel.size()); pick++) {
        std::vector<obj_t*> set;
        for (size_t i = 0; i < rel.size(); i++)
            if (pick >> i & 1)
                set.push_back(rel[i]);
        if (ref_covers(set, w.q) && pass(set))
            least = std::min(least, ref_cost(measure, set, w.q));
    }
    return least;
}

/* No member is farther than the nearest holder of each of its query
 * keywords: the sets the sum's subset rule leaves. */
bool without_skippable_member(const world& w, const std::vector<obj_t*>& set)
{
    for (obj_t* o : set) {
        bool farther_than_all = true;
        for (double key : ref_query_keys(w.q))
            if (ref_has_key(o, key))
                farther_than_all = farther_than_all &&
                                   ref_dist_obj_loc(o, w.q->loc_v) > ref_nn_dist(w.data, w.q->loc_v, key, NULL);
        if (farther_than_all)
            return false;
    }
    return true;
}

/* No member can leave with every keyword still held. */
bool is_minimal_cover(const world& w, const std::vector<obj_t*>& set)
{
    for (size_t i = 0; i < set.size(); i++) {
        std::vector<obj_t*> rest = set;
        rest.erase(rest.begin() + (long)i);
        if (ref_covers(rest, w.q))
            return false;
    }
    return true;
}

/* Every member is within the optimum's cost of the query. */
bool within_cost(const world& w, const std::vector<obj_t*>& set, double cost)
{
    for (obj_t* o : set)
        if (ref_dist_obj_loc(o, w.q->loc_v) > cost)
            return false;
    return true;
}

struct rule_case {
    const char* rule;     /* the rule the instance defeats elsewhere */
    std::vector<place> places;
    std::vector<double> qkeys;
    std::vector<int> measures; /* measures whose optimum the rule would lose */
    /* the sets the rule would leave to the search, given the optimum */
    std::function<bool(const world&, const std::vector<obj_t*>&, double)> leaves;
};

/* The sum's rule (skip an object farther than the least sum of its
 * keywords): on a line through the query, the nearest holders sit on
 * opposite sides and a farther pair sits together.  A closest member that
 * holds nothing new (5, 6): two holders of a shared keyword and a nearer
 * third holder of it.  Members beyond the cost (6): a member farther than
 * max(near, diam) when the closest member is far and the diameter small. */
std::vector<rule_case> rule_cases()
{
    return {
        {"sum subset rule",
         {{1, 0, {1}}, {-1, 0, {2}}, {1.5f, 0, {1}}, {1.5f, 0.1f, {2}}, {-3, 2, {3, 1}}},
         {1, 2},
         {1, 5, 6, 7},
         [](const world& w, const std::vector<obj_t*>& set, double) { return without_skippable_member(w, set); }},
        {"sum subset rule, three keywords, a common one",
         {{2, 0, {1, 2}}, {-2, 0, {3, 2}}, {-2.1f, 0.2f, {1, 2}}, {-2.2f, 0.1f, {2}}, {0.5f, 3, {2}},
          {3, 0, {3, 2}}},
         {1, 3, 2},
         {1, 2, 5, 6, 7},
         [](const world& w, const std::vector<obj_t*>& set, double) { return without_skippable_member(w, set); }},
        {"minimal covers only",
         {{10, 1, {1, 3}}, {10, -1, {2, 3}}, {9, 0, {3}}, {-12, 0, {3}}},
         {1, 2, 3},
         {5, 6},
         [](const world& w, const std::vector<obj_t*>& set, double) { return is_minimal_cover(w, set); }},
        {"minimal covers only, at one site",
         {{10, 1, {1, 3}}, {10, -1, {2, 3}}, {9, 0, {3}}, {9, 0, {4, 3}}, {10, 1, {3}}},
         {1, 2, 3},
         {5, 6},
         [](const world& w, const std::vector<obj_t*>& set, double) { return is_minimal_cover(w, set); }},
        {"members within the cost",
         {{1, 0, {1}}, {1.9f, 0, {2}}, {-3, 0, {2}}, {0, 4, {1, 2}}},
         {1, 2},
         {6},
         [](const world& w, const std::vector<obj_t*>& set, double opt) { return within_cost(w, set, opt); }},
    };
}

TEST(CoverExactRules, EachRuleOnAnInstanceItWouldLoseElsewhere)
{
    for (const rule_case& c : rule_cases()) {
        world w = make_world(c.places, 0, 0, c.qkeys);
        for (int m = 1; m <= 8; m++) {
            double best = ref_opt_cost(w.data, w.q, m);
            bool defeats = std::find(c.measures.begin(), c.measures.end(), m) != c.measures.end();
            if (defeats) {
                double left = least_cost_where(w, m, [&](const std::vector<obj_t*>& set) { return c.leaves(w, set, best); });
                EXPECT_TRUE(left == INFINITY || (left > best && !ref_cost_eq(left, best)))
                    << c.rule << ", measure " << m << ": the rule would still find " << left << ", the optimum is " << best;
            }
            double before = test_mem.v;
            std::vector<obj_t*> got = cover_answer(w.q, m);
            EXPECT_EQ(test_mem.v, before) << c.rule << ", measure " << m;
            EXPECT_TRUE(ref_is_answer(got, w.q)) << c.rule << ", measure " << m;
            EXPECT_TRUE(ref_cost_eq(ref_cost(m, got, w.q), best))
                << c.rule << ", measure " << m << ": cost " << ref_cost(m, got, w.q) << ", optimum " << best;
        }
        release_world(w);
    }
}

/* Under measure 8 the least-sum cover is optimal unless its computed
 * diameter exceeds its computed sum: across the query on one line, the
 * float difference of the members' coordinates rounds up past the sum of
 * their distances.  A single holder of both keywords then costs less. */
TEST(CoverExactRules, DiameterRoundedAboveTheSum)
{
    float b = -0x1.8p-24f; /* 1 - b needs 25 bits and rounds up to 1 + 2^-23 */
    world w = make_world({{1, 0, {1}}, {b, 0, {2}}, {1, 4.5e-4f, {1, 2}}}, 0, 0, {1, 2});
    std::vector<obj_t*> pair = {&w.data->obj_v[0], &w.data->obj_v[1]};
    ASSERT_GT(ref_cost(8, pair, w.q), ref_cost(3, pair, w.q)) << "the diameter rounds above the sum";
    std::vector<obj_t*> opt3, opt8;
    double best3 = ref_opt_cost(w.data, w.q, 3, &opt3);
    double best8 = ref_opt_cost(w.data, w.q, 8, &opt8);
    ASSERT_EQ(opt3, pair);
    ASSERT_FALSE(ref_cost_eq(best8, ref_cost(8, pair, w.q))) << "the pair is not optimal under 8";
    EXPECT_DOUBLE_EQ(ref_cost(3, cover_answer(w.q, 3), w.q), best3);
    std::vector<obj_t*> got = cover_answer(w.q, 8);
    EXPECT_TRUE(ref_cost_eq(ref_cost(8, got, w.q), best8)) << ref_cost(8, got, w.q) << " against " << best8;
    release_world(w);
}

/* A keyword nobody holds leaves no answer; a query without keywords gets
 * the empty set; a query far from every place is answered as any other. */
TEST(CoverExactRules, UnheldKeywordNoKeywordsAndAFarQuery)
{
    world w = make_world({{0.25f, 0.5f, {1, 2}}, {0.75f, 0.5f, {2}}, {0.5f, 0.5f, {3}}, {0.5f, 0.5f, {1}}}, 40, -30,
                         {1, 9});
    EXPECT_TRUE(cover_answer(w.q, 1).empty()) << "a keyword nobody holds";
    ref_release_query(w.q);
    float at[2] = {0.5f, 0.5f};
    w.q = ref_make_query(2, at, {});
    EXPECT_TRUE(cover_answer(w.q, 5).empty());
    ref_release_query(w.q);
    float far[2] = {40, -30};
    w.q = ref_make_query(2, far, {3, 2, 1});
    for (int m = 1; m <= 8; m++) {
        double best = ref_opt_cost(w.data, w.q, m);
        std::vector<obj_t*> got = cover_answer(w.q, m);
        EXPECT_TRUE(ref_is_answer(got, w.q) && ref_cost_eq(ref_cost(m, got, w.q), best)) << "measure " << m;
    }
    release_world(w);
}

/* Above the counted memory cap (a counted set held through the call)
 * every measure's search stops at its first test: the answer still covers the query, costs no less than the optimum,
 * the time-out counter rises by one and the counter comes back. */
TEST(CoverExactLimits, StoppedQueryEndsWithACoveringSet)
{
    real_shape_t shape = {400, 100, REAL_DEGREES, 25};
    real_instance_t in = real_make_instance(11, shape);
    reset_test_counters();
    build_IRTree(&test_mem, &test_tree, in.data);
    query_t* q = real_make_query(5, in, shape, 4);
    double cap = query_memory_cap(&test_limits);
    for (int m = 1; m <= 8; m++) {
        obj_set_t* held = alloc_obj_set(&test_mem); /* counted: the query starts above the cap */
        query_memory_cap_set(&test_limits, 1);
        double before = test_mem.v;
        int outs = 0;
        std::vector<obj_t*> got = cover_answer(q, m, &outs);
        query_memory_cap_set(&test_limits, cap);
        EXPECT_EQ(test_mem.v, before) << "measure " << m;
        release_obj_set(held);
        EXPECT_TRUE(ref_is_answer(got, q)) << "measure " << m;
        EXPECT_GE(ref_cost(m, got, q) * (1 + 1e-9), ref_opt_cost(in.data, q, m)) << "measure " << m;
        EXPECT_EQ(outs, m == 4 ? 0 : 1) << "measure " << m << ": the nearest holders need no search";
    }
    ref_release_query(q);
    release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
    release_data(in.data);
}

} // namespace
