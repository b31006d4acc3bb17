/*
 * Every exact algorithm against the brute-force optimum under every measure
 * it claims, on instances shaped like real place data (shared sites, a
 * keyword held by nearly all objects, objects holding several or all query
 * keywords, ids in order of appearance, integer grids, degrees, [0, 1]) and
 * on the generator's gazetteer profiles.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "costenum.h"
#include "cpu_time.h"
#include "gazetteer_data.h"
#include "irtree.h"
#include "korr_alg_new.h"
#include "korr_exact.h"
#include "real_shape.h"
#include "records.h"
#include "sum_alg.h"
#include "unified.h"

namespace {

struct claim {
    int alg;
    std::vector<int> measures;
    int max_keys; /* query keywords 2..max_keys */
    int max_objs; /* datasets of at most this many objects */
};

const claim CLAIMS[] = {
    {1, {1, 2, 3, 4, 5, 6, 7, 8}, 5, 400},
    {3, {1, 2}, 3, 150}, /* exponential in the keywords */
    {6, {1, 2}, 5, 400},
    {8, {3, 8}, 5, 400},
    {32, {1, 2, 5, 6, 7}, 5, 400},
    {82, {3, 8}, 5, 400},
};

void PrintTo(const claim& c, std::ostream* os) { *os << "algorithm " << c.alg; }

obj_set_t* run_alg(int alg, query_t* q, keyfreq_map_t* freq)
{
    struct timespec sta;
    GetCurTime(&sta);
    int time_outs = 0;
    switch (alg) {
    case 1: return Unified_Approach(q, 1, cost_tag, freq);
    case 3: return Korr_Exact(q, sta, time_outs);
    case 6: return CostEnum_Exact(q, 0);
    case 8: return Sum_Exact(q);
    case 32: return Korr_Exact_new(cost_tag, q, freq);
    default: return Sum_Exact_new(q);
    }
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
int check_query(const claim& c, const data_t* data, query_t* q, keyfreq_map_t* freq,
                const std::string& where)
{
    for (int m : c.measures) {
        cost_tag = m;
        obj_set_t* S = run_alg(c.alg, q, freq);
        EXPECT_NE(S, nullptr) << where;
        if (S == NULL)
            continue;
        std::vector<obj_t*> got = ref_set_of(S);
        double opt = ref_opt_cost(data, q, m);
        double cost = ref_cost(m, got, q);
        EXPECT_TRUE(ref_covers(got, q) && ref_cost_eq(cost, opt))
            << "algorithm " << c.alg << " measure " << m << ", " << where << ": cost " << cost
            << ", optimum " << opt;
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
            stat_v = mexo_stat_t();
            build_IRTree(in.data);
            for (int t = 0; t < 5; t++) {
                int key_n = 2 + (int)((seed + t) % (c.max_keys - 1));
                query_t* q = real_make_query(seed * 1009 + t, in, SHAPES[s], key_n);
                std::string where = "shape " + std::to_string(s) + " seed " + std::to_string(seed) +
                                    " query " + std::to_string(t);
                instances += check_query(c, in.data, q, &in.freq, where);
                ref_release_query(q);
            }
            release_IRTree(0);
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
        data_t* data = ref_gazetteer_data(seed, obj_n, seed % 2 == 0);
        keyfreq_map_t freq;
        for (int i = 0; i < data->obj_n; i++)
            for (k_node_t* k = data->obj_v[i].k_head->next; k != NULL; k = k->next)
                freq[k->key] += 1;
        stat_v = mexo_stat_t();
        build_IRTree(data);
        for (int t = 0; t < 5; t++) {
            int key_n = 2 + (int)((seed + t) % (c.max_keys - 1));
            query_t* q = ref_gazetteer_query(seed * 131 + t, data, key_n);
            std::string where = "gazetteer seed " + std::to_string(seed) + " query " + std::to_string(t);
            instances += check_query(c, data, q, &freq, where);
            ref_release_query(q);
        }
        release_IRTree(0);
        release_data(data);
    }
    EXPECT_EQ(instances, 100 * (int)c.measures.size());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ExactClaims, ::testing::ValuesIn(CLAIMS),
                         [](const ::testing::TestParamInfo<claim>& i) {
                             return "Algorithm" + std::to_string(i.param.alg);
                         });

} // namespace
