/* Cost measures and nearest-neighbour bounds: the hand-computed table,
 * exact agreement with the reference on random sets (same list order, so
 * even the sums agree bit for bit), counters, the answer radius, and
 * comp_bounds against the reference's per-keyword nearest holders. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "cost.h"
#include "fixture_objects.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

// Expected for an empty set under measures 5 and 6, the two that start from the closest member:
// with no member, the minimum stays at infinity.
const double INF = std::numeric_limits<double>::infinity();

TEST(SearchCost, TableOfMeasuresOnHandComputedSets)
{
    /* q = (0, 0); A = (3, 0), B = (0, 4): distances 3 and 4, AB = 5. */
    const float coords[] = {3, 0, 0, 4};
    data_t* data = ref_make_data(&test_mem, 2, 2, coords, {{1}, {2}});
    ref_build_tree(&test_mem, &test_tree, data);
    const float qc[] = {0, 0};
    query_t* q = ref_make_query(2, qc, {1, 2});
    obj_t* A = &data->obj_v[0];
    obj_t* B = &data->obj_v[1];
    struct Case {
        const char* why;
        std::vector<obj_t*> set;
        double cost[8];
    } cases[] = {
        {"3 and 4 from q, 5 apart", {A, B}, {9, 5, 7, 4, 8, 5, 12, 7}},
        {"one object at distance 4", {B}, {4, 4, 4, 4, 4, 4, 4, 4}},
        {"empty set", {}, {0, 0, 0, 0, INF, INF, 0, 0}},
        {"A twice: only the sum sees the duplicate", {A, A}, {3, 3, 6, 3, 3, 3, 6, 6}},
    };
    for (const Case& c : cases) {
        obj_set_t* s = make_obj_set(c.set);
        for (int tag = 1; tag <= 8; tag++)
            EXPECT_EQ(comp_cost(tag, s, q), c.cost[tag - 1]) << c.why << ", measure " << tag;
        EXPECT_EQ(comp_cost(0, s, q), 0.0) << c.why;
        EXPECT_EQ(comp_cost(9, s, q), 0.0) << c.why;
        release_obj_set(s);
    }
    obj_set_t* s = make_obj_set({A, B});
    EXPECT_EQ(comp_farthest(s, q), 4.0);
    EXPECT_EQ(comp_closest(s, q), 3.0);
    EXPECT_EQ(comp_sum(s, q), 7.0);
    EXPECT_EQ(comp_diameter(s, 2), 5.0);
    release_obj_set(s);
    ref_release_query(q);
    ref_release_tree(&test_tree);
    release_data(data);
}

/* Each measure's traits, as the measure definitions state them, and the
 * cost of {A, B} above (far 4, near 3, sum 7, diameter 5) rebuilt from the
 * traits alone. */
TEST(SearchCost, MeasureTraitsComposeTheCost)
{
    struct Case {
        int m;
        char part; /* f farthest, c closest, s sum */
        char diam; /* + added, x larger of the two, - none */
    } cases[] = {
        {MEASURE_MAXMAX, 'f', '+'}, {MEASURE_MAXMAX2, 'f', 'x'}, {MEASURE_SUM, 's', '-'},
        {MEASURE_MAX, 'f', '-'},    {MEASURE_MINMAX, 'c', '+'},  {MEASURE_MINMAX2, 'c', 'x'},
        {MEASURE_SUMMAX, 's', '+'}, {MEASURE_SUMMAX2, 's', 'x'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measure_uses_farthest(c.m), c.part == 'f') << c.m;
        EXPECT_EQ(measure_uses_closest(c.m), c.part == 'c') << c.m;
        EXPECT_EQ(measure_sums(c.m), c.part == 's') << c.m;
        EXPECT_EQ(measure_adds_diameter(c.m), c.diam == '+') << c.m;
        EXPECT_EQ(measure_maxes_diameter(c.m), c.diam == 'x') << c.m;
        EXPECT_EQ(measure_one_member_and_diameter(c.m), c.part != 's' && c.diam != '-') << c.m;
        double part = measure_uses_farthest(c.m) ? 4 : measure_uses_closest(c.m) ? 3 : 7;
        double cost = measure_adds_diameter(c.m)    ? part + 5
                      : measure_maxes_diameter(c.m) ? std::max(part, 5.0)
                                                    : part;
        const double hand[8] = {9, 5, 7, 4, 8, 5, 12, 7};
        EXPECT_EQ(cost, hand[c.m - 1]) << c.m;
        EXPECT_EQ(measure_charges_sum(c.m), c.part == 's' && c.diam != 'x') << c.m;
        EXPECT_TRUE(measure_defined(c.m)) << c.m;
    }
    for (int m : {0, 9})
        EXPECT_FALSE(measure_uses_farthest(m) || measure_uses_closest(m) || measure_sums(m) ||
                     measure_adds_diameter(m) || measure_maxes_diameter(m) || measure_one_member_and_diameter(m) ||
                     measure_charges_sum(m) || measure_defined(m) || measure_name(m) || measure_formula(m));
}

/* The formulas --list-measures prints, as the measure definitions write
 * them. */
TEST(SearchCost, MeasureFormulasSpellTheDefinitions)
{
    const char* hand[8] = {"far + diam",  "max(far, diam)",  "sum",        "far",
                           "near + diam", "max(near, diam)", "sum + diam", "max(sum, diam)"};
    for (int m = MEASURE_MAXMAX; m <= MEASURE_SUMMAX2; m++)
        EXPECT_STREQ(measure_formula(m), hand[m - 1]) << m;
}

TEST(SearchCost, MeasuresMatchReferenceOnRandomSetsAndCountNothing)
{
    std::mt19937 rng(11);
    ref_gen_t gen = ref_gen_default();
    for (unsigned seed = 1; seed <= 6; seed++) {
        gen.grid = seed % 2 ? 12 : 0;
        data_t* data = ref_random_data(&test_mem, seed, gen);
        ref_build_tree(&test_mem, &test_tree, data);
        for (int round = 0; round < 50; round++) {
            query_t* q = ref_random_query(seed * 100 + round, data, gen, 3);
            std::vector<obj_t*> objs;
            int n = std::uniform_int_distribution<int>(0, 7)(rng);
            for (int i = 0; i < n; i++) /* may repeat an object */
                objs.push_back(&data->obj_v[std::uniform_int_distribution<int>(0, 9)(rng)]);
            obj_set_t* s = make_obj_set(objs);
            float before = test_mem.v, peak = test_mem.peak;
            for (int tag = 1; tag <= 8; tag++)
                EXPECT_EQ(comp_cost(tag, s, q), ref_cost(tag, objs, q))
                    << "seed " << seed << " round " << round << " measure " << tag;
            EXPECT_EQ(test_mem.v, before);
            EXPECT_EQ(test_mem.peak, peak);
            release_obj_set(s);
            ref_release_query(q);
        }
        release_data(data);
    }
    ref_release_tree(&test_tree);
}

/* The answer radius: every member of a set lies within it of the query
 * location under the set's own cost.  The hand cases are the tight ones:
 * A = (1, 0) and B = (2, 0) from q = (0, 0) cost 2 under MinMax and 1
 * under MinMax2, with B at distance 2; a radius of the cost alone would
 * leave B out under MinMax2. */
TEST(SearchCost, AnswerRadiusHoldsEveryMember)
{
    struct Case {
        int m;
        double cost;
        double radius_at_least;
    } tight[] = {
        {MEASURE_MINMAX, 2, 2}, {MEASURE_MINMAX2, 1, 2}, {MEASURE_MAXMAX, 3, 3}, {MEASURE_SUM, 3, 3},
    };
    for (const Case& c : tight) {
        EXPECT_GE(answer_radius(c.m, c.cost), c.radius_at_least) << c.m;
        EXPECT_LE(answer_radius(c.m, c.cost), c.radius_at_least * (1 + 1e-6)) << c.m;
    }
    std::mt19937 rng(5);
    ref_gen_t gen = ref_gen_default();
    for (unsigned seed = 1; seed <= 4; seed++) {
        gen.grid = seed % 2 ? 12 : 0;
        data_t* data = ref_random_data(&test_mem, seed, gen);
        ref_build_tree(&test_mem, &test_tree, data);
        for (int round = 0; round < 50; round++) {
            query_t* q = ref_random_query(seed * 100 + round, data, gen, 3);
            std::vector<obj_t*> objs;
            int n = std::uniform_int_distribution<int>(1, 6)(rng);
            for (int i = 0; i < n; i++)
                objs.push_back(&data->obj_v[std::uniform_int_distribution<int>(0, 9)(rng)]);
            for (int tag = MEASURE_FIRST; tag <= MEASURE_LAST; tag++) {
                double radius = answer_radius(tag, ref_cost(tag, objs, q));
                for (obj_t* o : objs)
                    EXPECT_LE(ref_dist_obj_loc(o, q->loc_v), radius)
                        << "seed " << seed << " round " << round << " measure " << tag;
            }
            ref_release_query(q);
        }
        release_data(data);
    }
    ref_release_tree(&test_tree);
}

TEST(SearchCost, BoundsAreThePerKeywordNearestHolders)
{
    ref_gen_t gen = ref_gen_default();
    for (unsigned seed = 1; seed <= 8; seed++) {
        gen.grid = seed % 2 ? 12 : 0;
        data_t* data = ref_random_data(&test_mem, seed, gen);
        ref_build_tree(&test_mem, &test_tree, data);
        for (int round = 0; round < 10; round++) {
            query_t* q = ref_random_query(seed * 1000 + round, data, gen, 1 + round % 5);
            std::vector<double> keys = ref_query_keys(q);
            int tag = 1 + (round + (int)seed) % 8;
            double LB = -1, UB = -1;
            float before = test_mem.v;
            obj_set_t* s = comp_bounds(&test_mem, &test_tree, tag, q, LB, UB);
            ASSERT_NE(s, nullptr);
            std::vector<obj_t*> got = ref_set_of(s);
            ASSERT_EQ(got.size(), keys.size());
            double lb = 0;
            for (size_t k = 0; k < keys.size(); k++) {
                obj_t* o = got[keys.size() - 1 - k]; /* reverse keyword order */
                double nn = ref_nn_dist(data, q->loc_v, keys[k], NULL);
                EXPECT_TRUE(ref_has_key(o, keys[k]));
                EXPECT_EQ(ref_dist_obj_loc(o, q->loc_v), nn);
                lb = std::max(lb, nn);
            }
            EXPECT_EQ(LB, lb);
            EXPECT_EQ(UB, ref_cost(tag, got, q));
            EXPECT_GE(UB, ref_opt_cost(data, q, tag) * (1 - 1e-12));
            /* the set's header and entries; each search gives back its own */
            EXPECT_EQ(test_mem.v - before, 88 + 72 * (float)keys.size());
            release_obj_set(s);
            ref_release_query(q);
        }
        release_data(data);
    }
    ref_release_tree(&test_tree);
}

TEST(SearchCost, BoundsEdgeCases)
{
    /* C = (0, 5) holds every keyword and is the nearest holder of each. */
    const float coords[] = {0, 5, 0, 9, 9, 9};
    data_t* data = ref_make_data(&test_mem, 3, 2, coords, {{1, 2, 3}, {1}, {2, 3}});
    ref_build_tree(&test_mem, &test_tree, data);
    const float qc[] = {0, 0};
    query_t* q = ref_make_query(2, qc, {1, 2, 3});
    const double expect_ub[8] = {5, 5, 15, 5, 5, 5, 15, 15};
    for (int tag = 1; tag <= 8; tag++) {
        double LB, UB;
        obj_set_t* s = comp_bounds(&test_mem, &test_tree, tag, q, LB, UB);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ref_set_of(s), std::vector<obj_t*>(3, &data->obj_v[0]));
        EXPECT_EQ(LB, 5.0);
        EXPECT_EQ(UB, expect_ub[tag - 1]) << "measure " << tag;
        release_obj_set(s);
    }

    /* Keyword 7 has no holder: null, LB as reached (5 from keyword 1),
     * UB untouched, and the set's memory given back. */
    query_t* q_miss = ref_make_query(2, qc, {1, 7, 2});
    double LB = -1, UB = -1;
    float before = test_mem.v;
    EXPECT_EQ(comp_bounds(&test_mem, &test_tree, 1, q_miss, LB, UB), nullptr);
    EXPECT_EQ(LB, 5.0);
    EXPECT_EQ(UB, -1.0);
    EXPECT_EQ(test_mem.v, before);
    ref_release_query(q_miss);
    ref_release_query(q);
    ref_release_tree(&test_tree);
    release_data(data);
}

} // namespace
