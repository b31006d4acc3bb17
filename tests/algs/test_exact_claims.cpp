/*
 * Every exact algorithm against the brute-force optimum under every measure
 * it claims, on instances shaped like real place data (shared sites, a
 * keyword held by nearly all objects, objects holding several or all query
 * keywords, ids in order of appearance, integer grids, degrees, [0, 1]) and
 * on the generator's gazetteer profiles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <ostream>
#include <string>

#include "alg_table.h"
#include "gazetteer_data.h"
#include "irtree.h"
#include "real_shape.h"
#include "records.h"
#include "test_tree.h"

namespace {

/* One algorithm of the table with the measures it claims to answer exactly. */
struct claim {
    const alg_entry_t* alg;
    std::vector<int> measures;
    int max_keys; /* query keywords 2..max_keys */
    int max_objs; /* datasets of at most this many objects */
};

void PrintTo(const claim& c, std::ostream* os) { *os << "algorithm " << c.alg->alg_opt; }

/* Every table entry with an exact measure.  The exhaustive node-set search
 * (3) is exponential in the query keywords, so it gets smaller instances. */
std::vector<claim> table_claims()
{
    std::vector<claim> claims;
    for (int i = 0; i < alg_table_size(); i++) {
        const alg_entry_t* a = alg_table_entry(i);
        claim c = {a, {}, a->alg_opt == 3 ? 3 : 5, a->alg_opt == 3 ? 150 : 400};
        for (int m = 1; m <= 8; m++)
            if (measure_in(a->exact, m))
                c.measures.push_back(m);
        if (!c.measures.empty())
            claims.push_back(c);
    }
    return claims;
}

/* The algorithm's answer under measure as the driver gets it. */
obj_set_t* run_alg(const alg_entry_t* alg, int measure, query_t* q, key_freq_t* freq)
{
    index_t idx = {test_tree, NULL, freq};
    kw_masks_t masks;
    masks_init(&masks);
    query_ctx_t ctx = query_ctx_make(&idx, q, (measure_t)measure, &test_mem, &test_stat);
    ctx.masks = &masks;
    obj_set_t* S = alg_run(alg, &ctx);
    masks_release(&masks);
    EXPECT_EQ(ctx.err.code, ERR_NONE) << ctx.err.message;
    return S;
}

const real_shape_t SHAPES[] = {
    {40, 12, REAL_GRID, 6},
    {120, 40, REAL_GRID, 10},
    {150, 60, REAL_DEGREES, 12},
    {100, 90, REAL_UNIT, 10},
    {400, 100, REAL_DEGREES, 25},
};

/* The answers of c.alg to q under each claimed measure against the optimum;
 * returns the number of answers checked. */
int check_query(const claim& c, const data_t* data, query_t* q, key_freq_t* freq,
                const std::string& where)
{
    for (int m : c.measures) {
        obj_set_t* S = run_alg(c.alg, m, q, freq);
        EXPECT_NE(S, nullptr) << where;
        if (S == NULL)
            continue;
        std::vector<obj_t*> got = ref_set_of(S);
        double opt = ref_opt_cost(data, q, m);
        double cost = ref_cost(m, got, q);
        EXPECT_TRUE(ref_is_answer(got, q) && ref_cost_eq(cost, opt))
            << "algorithm " << c.alg->alg_opt << " measure " << m << ", " << where << ": cost " << cost
            << ", optimum " << opt << (ref_distinct(got) ? "" : ", an object listed twice");
        release_obj_set(S);
    }
    return (int)c.measures.size();
}

class ExactClaims : public ::testing::TestWithParam<claim> {};

TEST_P(ExactClaims, OptimalOnRealShapedData)
{
    const claim c = GetParam();
    int instances = 0;
    int expected = 0;
    for (size_t s = 0; s < sizeof SHAPES / sizeof SHAPES[0]; s++) {
        if (SHAPES[s].obj_n > c.max_objs)
            continue;
        expected += 40 * (int)c.measures.size();
        for (unsigned seed = 1; seed <= 8; seed++) {
            real_instance_t in = real_make_instance(seed * 97 + (unsigned)s, SHAPES[s]);
            reset_test_counters();
            build_IRTree(&test_mem, &test_tree, in.data);
            for (int t = 0; t < 5; t++) {
                int key_n = 2 + (int)((seed + t) % (c.max_keys - 1));
                query_t* q = real_make_query(seed * 1009 + t, in, SHAPES[s], key_n);
                std::string where = "shape " + std::to_string(s) + " seed " + std::to_string(seed) +
                                    " query " + std::to_string(t);
                instances += check_query(c, in.data, q, &in.freq, where);
                ref_release_query(q);
            }
            release_IRTree(&test_tree, 0);
            release_data(in.data);
        }
    }
    EXPECT_EQ(instances, expected);
}

/* The gazetteer profiles, in degrees and in the unit square. */
TEST_P(ExactClaims, OptimalOnGazetteerProfiles)
{
    const claim c = GetParam();
    int instances = 0;
    for (unsigned seed = 1; seed <= 20; seed++) {
        int obj_n = std::min(c.max_objs, 40 + (int)(seed * 61 % 260));
        data_t* data = ref_gazetteer_data(&test_mem, seed, obj_n, seed % 2 == 0);
        key_freq_t freq;
        count_key_freq(data, &freq);
        reset_test_counters();
        build_IRTree(&test_mem, &test_tree, data);
        for (int t = 0; t < 5; t++) {
            int key_n = 2 + (int)((seed + t) % (c.max_keys - 1));
            query_t* q = ref_gazetteer_query(seed * 131 + t, data, key_n);
            std::string where = "gazetteer seed " + std::to_string(seed) + " query " + std::to_string(t);
            instances += check_query(c, data, q, &freq, where);
            ref_release_query(q);
        }
        release_IRTree(&test_tree, 0);
        release_data(data);
    }
    EXPECT_EQ(instances, 100 * (int)c.measures.size());
}

/* Places along a few roads leaving the query location, in degrees: many
 * triples are all but collinear with it, so a distance comes within
 * rounding of the sum of two others, and costs of different sets within
 * rounding of each other.  Keyword ids are numbered by first appearance. */
struct road_world {
    data_t* data;
    query_t* q;
    key_freq_t freq;
};

road_world make_road_world(unsigned seed, int max_keys)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    float at[2] = {(float)(-180 + 360 * u(rng)), (float)(-60 + 120 * u(rng))};
    std::vector<double> heading(1 + seed % 3);
    for (double& h : heading)
        h = 2 * M_PI * u(rng);
    int obj_n = 6 + (int)(seed % 20);
    std::vector<float> coords;
    std::vector<std::vector<double>> keys;
    std::vector<int> id_of(5, 0);
    int next_id = 1;
    for (int i = 0; i < obj_n; i++) {
        double r = 10 + 90 * u(rng);
        double t = heading[(size_t)(u(rng) * (double)heading.size())] + (u(rng) - 0.5) * 2e-3;
        coords.push_back((float)(at[0] + r * cos(t)));
        coords.push_back((float)(at[1] + r * sin(t)));
        std::vector<double> k;
        for (int j = 1 + (int)(u(rng) * 2); j > 0; j--) {
            int raw = 1 + (int)(u(rng) * 4);
            if (id_of[raw] == 0)
                id_of[raw] = next_id++;
            if (std::find(k.begin(), k.end(), (double)id_of[raw]) == k.end())
                k.push_back(id_of[raw]);
        }
        keys.push_back(k);
    }
    road_world w;
    w.data = ref_make_data(&test_mem, obj_n, 2, coords.data(), keys);
    std::vector<double> qk;
    for (int id = next_id - 1; id >= 1 && (int)qk.size() < max_keys; id--)
        qk.push_back(id);
    w.q = ref_make_query(2, at, qk);
    count_key_freq(w.data, &w.freq);
    return w;
}

TEST_P(ExactClaims, OptimalOnPlacesAlongRoads)
{
    const claim c = GetParam();
    int instances = 0;
    for (unsigned seed = 1; seed <= 300; seed++) {
        road_world w = make_road_world(seed, std::min(c.max_keys, 4));
        reset_test_counters();
        build_IRTree(&test_mem, &test_tree, w.data);
        instances += check_query(c, w.data, w.q, &w.freq, "road seed " + std::to_string(seed));
        release_IRTree(&test_tree, 0);
        ref_release_query(w.q);
        release_data(w.data);
    }
    EXPECT_EQ(instances, 300 * (int)c.measures.size());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ExactClaims, ::testing::ValuesIn(table_claims()),
                         [](const ::testing::TestParamInfo<claim>& i) {
                             return "Algorithm" + std::to_string(i.param.alg->alg_opt);
                         });

} // namespace
