/* The counted query memory gives back everything a query takes: for every
 * algorithm under every measure it accepts, test_mem.v after a query
 * (its answer released, as the driver does) equals its value before, also
 * for node-set searches stopped by their time limit.  Building the tree
 * leaves the counter where loading left it, and releasing the queries and
 * the dataset returns it to zero. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "alg_table.h"
#include "cpu_time.h"
#include "irtree.h"
#include "query_limit.h"
#include "query_gen.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

/* The limits the tests' queries run under. */
query_limits_t test_limits = query_limits_make();

/* The driver's call for algorithm alg, with algorithm 6 unpruned as the
 * driver runs it. */
obj_set_t* answer(const index_t* idx, int alg, int measure, query_t* q, int& cntTimeOut)
{
    mexo_config_t cfg = {};
    cfg.alg_opt = alg;
    cfg.cost_measure = measure;
    struct timespec sta;
    GetCurTime(&sta);
    query_limit_reason stop;
    mexo_error_t err;
    kw_masks_t masks;
    masks_init(&masks);
    obj_set_t* S = call_alg(&test_mem, &test_stat, &cfg, idx, &masks, &test_limits, q, sta, cntTimeOut, stop, &err);
    masks_release(&masks);
    EXPECT_EQ(err.code, ERR_NONE) << err.message;
    return S;
}

/* Datasets shaped like the inputs of the experiments.  Keywords are
 * numbered in order of first appearance. */
struct dataset_shape {
    const char* name;
    int obj_n;
    void (*place)(std::mt19937& rng, int i, float* xy);
    int common_key_share; /* percent of objects holding keyword 1 */
    int vocab;            /* further keywords 2..vocab+1 */
};

/* Places on a few towns in degrees; every fourth place shares the location
 * of the one before. */
void gazetteer_place(std::mt19937& rng, int i, float* xy)
{
    static float last[2];
    if (i % 4 == 3) {
        xy[0] = last[0];
        xy[1] = last[1];
        return;
    }
    const float towns[4][2] = {{151.2f, -33.9f}, {144.9f, -37.8f}, {153.0f, -27.5f}, {115.9f, -31.95f}};
    const float* t = towns[rng() % 4];
    std::normal_distribution<float> spread(0.0f, 0.2f);
    xy[0] = last[0] = t[0] + spread(rng);
    xy[1] = last[1] = t[1] + spread(rng);
}

void unit_place(std::mt19937& rng, int, float* xy)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    xy[0] = u(rng);
    xy[1] = u(rng);
}

/* A 10 x 10 integer grid: many equal distances and shared locations. */
void grid_place(std::mt19937& rng, int, float* xy)
{
    xy[0] = (float)(rng() % 10);
    xy[1] = (float)(rng() % 10);
}

const dataset_shape kDatasets[] = {
    {"gazetteer", 400, gazetteer_place, 95, 30},
    {"unit", 300, unit_place, 60, 12},
    {"grid", 300, grid_place, 30, 8},
};

/* Keywords numbered in order of first appearance: keyword 1 comes first
 * and is held by common_key_share percent of the objects; each further
 * keyword of an object is a new id (the next unused one) or one seen
 * before. */
data_t* make_dataset(const dataset_shape& shape, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<float> coords(2 * (size_t)shape.obj_n);
    std::vector<std::vector<double>> keys(shape.obj_n);
    int last = 1; /* largest id so far */
    for (int i = 0; i < shape.obj_n; i++) {
        shape.place(rng, i, &coords[2 * (size_t)i]);
        if (i == 0 || (int)(rng() % 100) < shape.common_key_share)
            keys[i].push_back(1);
        int extra = 1 + (int)(rng() % 3);
        for (int k = 0; k < extra; k++) {
            bool fresh = last == 1 || (last <= shape.vocab && rng() % 3 == 0);
            double key = fresh ? ++last : 2 + (double)(rng() % (last - 1));
            if (std::find(keys[i].begin(), keys[i].end(), key) == keys[i].end())
                keys[i].push_back(key);
        }
    }
    return ref_make_data(&test_mem, shape.obj_n, 2, coords.data(), keys);
}

class QueryMemory : public ::testing::Test {
protected:
    data_t* data_ = NULL;
    key_freq_t freq_;
    query_t** q_set_ = NULL;
    int q_n_ = 0;
    float loaded_ = 0; /* memory_v with the dataset loaded */

    /* Loads, builds and generates q_n queries of key_n keywords through the
     * production code. */
    void setup(const dataset_shape& shape, int q_n, int key_n)
    {
        reset_test_counters();
        data_ = make_dataset(shape, 11);
        freq_ = key_freq_t();
        count_key_freq(data_, &freq_);
        loaded_ = test_mem.v;
        build_IRTree(&test_mem, &test_tree, data_);
        ASSERT_EQ(test_mem.v, loaded_) << shape.name << ": the build gives back its temporary lists";
        range* MBR = get_MBR_node(test_tree.root, test_tree.dim);
        srand(5);
        fflush(stdout);
        q_set_ = gen_query_set2(&test_mem, q_n, key_n, MBR, data_, 0, 100);
        free(MBR);
        ASSERT_NE(q_set_, nullptr);
        q_n_ = q_n;
    }

    void TearDown() override
    {
        if (data_ != NULL)
            teardown();
    }

    void teardown()
    {
        for (int i = 0; i < q_n_; i++)
            release_query(q_set_[i]);
        free(q_set_);
        EXPECT_EQ(test_mem.v, loaded_) << "the queries give back their keyword sets";
        release_IRTree(&test_tree, 0);
        release_data(data_);
        EXPECT_EQ(test_mem.v, 0.0f) << "the dataset gives back its keyword lists";
        data_ = NULL;
        q_set_ = NULL;
        q_n_ = 0;
    }

    /* Runs every query with alg under measure; reports the first query whose
     * counter does not return, with the difference. */
    void expect_balanced(const char* name, int alg, int measure)
    {
        index_t idx = {test_tree, data_, &freq_};
        for (int i = 0; i < q_n_; i++) {
            double before = test_mem.v;
            int cntTimeOut = 0;
            obj_set_t* S = answer(&idx, alg, measure, q_set_[i], cntTimeOut);
            ASSERT_NE(S, nullptr);
            release_obj_set(S);
            ASSERT_EQ(test_mem.v, before) << name << ": algorithm " << alg << ", measure " << measure
                                               << ", query " << i + 1 << " leaves " << test_mem.v - before;
        }
    }
};

TEST_F(QueryMemory, EveryAlgorithmAndMeasureGivesBackWhatAQueryTakes)
{
    for (const dataset_shape& shape : kDatasets) {
        for (int key_n : {2, 3}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(key_n) + " keywords");
            ASSERT_NO_FATAL_FAILURE(setup(shape, 4, key_n));
            int checked = 0;
            for (int pos = 0; pos < alg_table_size(); pos++) {
                const alg_entry_t* a = alg_table_entry(pos);
                for (int measure = 1; measure <= 8; measure++)
                    if (measure_in(a->accepts, measure)) {
                        expect_balanced(shape.name, a->alg_opt, measure);
                        checked++;
                    }
            }
            EXPECT_EQ(checked, 12 * 8 + 5) << "every algorithm under every measure it accepts";
            teardown();
        }
    }
}

/* Stopped at once (a limit of a nanosecond) or somewhere in the search
 * (limits of a few microseconds): every algorithm gives back what it built
 * all the same. */
TEST_F(QueryMemory, SearchStoppedByTheTimeLimitGivesBackEverything)
{
    ASSERT_NO_FATAL_FAILURE(setup(kDatasets[0], 6, 3));
    for (int pos = 0; pos < alg_table_size(); pos++) {
        const alg_entry_t* a = alg_table_entry(pos);
        for (double limit : {1e-9, 2e-6, 2e-5, 2e-4})
            for (int measure = 1; measure <= 8; measure++) {
                if (!measure_in(a->accepts, measure))
                    continue;
                query_time_limit_set(&test_limits, limit);
                expect_balanced("gazetteer", a->alg_opt, measure);
                query_time_limit_set(&test_limits, 3600);
            }
    }
}

} // namespace
