/* Algorithms 3, 32 and 52 through the executable on a small dataset: every
 * printed cost is checked against the brute-force optimum at the printed
 * query, and algorithm 32 is refused with the measures it does not serve. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core_e2e.h"
#include "reference.h"
#include "result_file.h"
#include "test_tree.h"

namespace {

/* The dataset that MexoRunTest writes, as the reference sees it. */
data_t* e2e_data()
{
    const float coords[] = {0, 0, 10, 0, 0, 10, 10, 10, 5, 5, 2, 8};
    return ref_make_data(&test_mem, 6, 2, coords, {{1, 2}, {2, 3}, {3, 4}, {4, 5, 1}, {6, 7}, {8, 9, 1}});
}

} // namespace

class KorrRunTest : public MexoRunTest {
protected:
    /* Runs algorithm alg under measure tag over 6 queries of 2 keywords and
     * returns the answered blocks with the optimum at each printed query. */
    std::vector<std::pair<result_block, double>> run_batch(int alg, int tag)
    {
        lines_[0] = std::to_string(tag);
        lines_[1] = std::to_string(alg);
        lines_[5] = "2 6";
        mexo_run r = run();
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::pair<result_block, double>> out;
        data_t* data = e2e_data();
        for (const result_block& b : parse_result(read_file("result.txt"))) {
            query_t* q = ref_make_query(2, b.loc, b.keys);
            out.push_back({b, ref_opt_cost(data, q, tag)});
            ref_release_query(q);
        }
        release_data(data);
        return out;
    }
};

TEST_F(KorrRunTest, ExactSearchesPrintTheOptimalCost)
{
    struct Case { int alg, tag; } cases[] = {{3, 1}, {3, 2}, {32, 1}, {32, 2}};
    for (const Case& c : cases) {
        std::vector<std::pair<result_block, double>> blocks = run_batch(c.alg, c.tag);
        EXPECT_EQ(blocks.size(), 6u) << "algorithm " << c.alg << ", measure " << c.tag;
        for (auto& b : blocks) /* the printed location and cost carry 4 decimals */
            EXPECT_NEAR(atof(b.first.cost.c_str()), b.second, 1e-3 * (1 + b.second))
                << "algorithm " << c.alg << ", measure " << c.tag;
    }
}

TEST_F(KorrRunTest, RevisedApproximationNeverBelowTheOptimum)
{
    for (int tag = 1; tag <= 8; tag++) {
        std::vector<std::pair<result_block, double>> blocks = run_batch(52, tag);
        EXPECT_EQ(blocks.size(), 6u) << "measure " << tag;
        for (auto& b : blocks)
            EXPECT_GE(atof(b.first.cost.c_str()), b.second - 1e-3 * (1 + b.second)) << "measure " << tag;
    }
}

TEST_F(KorrRunTest, RevisedExactSearchRefusesMeasuresItDoesNotServe)
{
    for (int tag : {3, 4, 8}) {
        lines_[0] = std::to_string(tag);
        lines_[1] = "32";
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << "measure " << tag;
        EXPECT_NE(r.err.find("alg_opt 32 (Korr-Exact-new) serves the cost measures 1, 2, 5, 6 and 7 only, not " +
                             std::to_string(tag)),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("Reading data"), std::string::npos) << "refused before the data is read";
        EXPECT_TRUE(old_outputs_intact());
    }
}
