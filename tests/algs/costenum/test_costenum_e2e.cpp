/* Algorithms 6 and 7 through the executable: under every cost measure the
 * run prints the algorithm's label and answers the whole batch, one block
 * in result.txt and one cost line on standard output per query. */
#include <gtest/gtest.h>

#include <string>

#include "core_e2e.h"
#include "result_file.h"

TEST_F(MexoRunTest, CostEnumerationAnswersWholeBatchesUnderEveryMeasure)
{
    struct {
        const char* alg;
        const char* label;
    } algs[] = {{"6", "Vesp-Exact:"}, {"7", "Vesp-Appro:"}};
    lines_[5] = "2 4"; /* four queries of two keywords */
    for (auto& a : algs) {
        for (int measure = 1; measure <= 8; measure++) {
            lines_[0] = std::to_string(measure);
            lines_[1] = a.alg;
            mexo_run r = run();
            std::string why = std::string("algorithm ") + a.alg + ", measure " + lines_[0];
            EXPECT_EQ(r.status, 0) << why << ": " << r.err;
            EXPECT_NE(r.out.find(std::string("Performing Queries ...\n") + a.label + "\n"), std::string::npos)
                << why;
            EXPECT_EQ(occurrences(r.out, "\nCost: "), 4) << why;
            std::string result = read_file("result.txt");
            EXPECT_EQ(occurrences(result, "Query #"), 4) << why;
            EXPECT_EQ(occurrences(result, "\nCost: "), 4) << why;
        }
    }
}
