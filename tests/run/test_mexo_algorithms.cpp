/* Every algorithm through the driver on one generated dataset: under the
 * measures 1 and 2 the exact algorithms give the same cost on every query,
 * and no other algorithm answers any query more cheaply. */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "alg_table.h"
#include "core_e2e.h"

// Compares costs by query position, which relies on each run drawing the same queries: the dataset
// and seed line stay as they are inside the loops, and only lines_[0], the measure, and lines_[1],
// the algorithm, change.
TEST_F(MexoRunTest, ExactAlgorithmsAgreeAndBoundTheOthers)
{
    const int queries = 12;
    std::string cmd = std::string("'") + GEN_DATASET_BIN +
                      "' --n 250 --keys 1-4 --vocab 40 --zipf 0.8 --clusters 3 --seed 3 --loc loc.txt --doc doc.txt";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // These figures follow the generator's arguments: 250 objects from --n and 40 keywords from
    // --vocab.
    lines_[2] = "2 250 loc.txt";
    lines_[3] = "40 doc.txt";
    lines_[5] = "3 " + std::to_string(queries);
    lines_[6] = "0 100";
    for (int measure : {1, 2}) {
        lines_[0] = std::to_string(measure);
        std::map<int, std::vector<double>> costs;
        std::vector<int> exact;
        for (int pos = 0; pos < alg_table_size(); pos++) {
            int alg = alg_table_entry(pos)->alg_opt;
            if (measure_in(alg_table_entry(pos)->exact, measure))
                exact.push_back(alg);
            lines_[1] = std::to_string(alg);
            mexo_run r = run();
            ASSERT_EQ(r.status, 0) << "algorithm " << alg << ": " << r.err;
            costs[alg] = costs_in(read_file("result.txt"));
            // One cost per query is required here because the comparison below indexes each vector
            // up to queries - 1.
            ASSERT_EQ((int)costs[alg].size(), queries) << alg;
        }
        // Guards exact[0], which supplies the reference cost for the measure.
        ASSERT_FALSE(exact.empty()) << "measure " << measure;
        for (int q = 0; q < queries; q++) {
            double best = costs[exact[0]][q];
            for (int alg : exact)
                EXPECT_NEAR(costs[alg][q], best, 2e-4) << "measure " << measure << " query " << q + 1 << " alg " << alg;
            // Covers the exact algorithms too, whose costs may differ from best by the same
            // tolerance.
            for (auto& kv : costs)
                EXPECT_GE(kv.second[q], best - 2e-4) << "measure " << measure << " query " << q + 1 << " alg " << kv.first;
        }
    }
}
