/* The sum-cost algorithms through the executable: the keyword limit of the
 * exact searches is enforced right after the configuration is read. */
#include <gtest/gtest.h>

#include <string>

#include "core_e2e.h"
#include "sum_alg.h"

// Each case rewrites two configuration lines, runs the executable and compares its outcome with
// the limit SUM_EXACT_MAX_KEYWORDS. A rejected run must exit with 1, print the whole message,
// leave the earlier outputs as they were and write nothing to standard output after the reading
// line.
TEST_F(MexoRunTest, SumExactKeywordLimit)
{
    const std::string max = std::to_string(SUM_EXACT_MAX_KEYWORDS);
    const std::string over = std::to_string(SUM_EXACT_MAX_KEYWORDS + 1);
    auto message = [&max](const std::string& q_key_n) {
        return "config.txt: q_key_n must be at most " + max +
               " for algorithms 8 and 82, whose tables hold 2^q_key_n entries, not " + q_key_n + ".\n";
    };
    struct {
        const char* alg;
        std::string q_key_n;
        bool rejected;
        const char* why;
    } cases[] = {
        {"8", over, true, "algorithm 8 above the limit"},
        {"82", over, true, "algorithm 82 above the limit"},
        {"82", "40", true, "more keywords than a word can hold"},
        {"8", max, false, "the limit itself is accepted"},
        {"9", over, false, "the approximation keeps no tables"},
    };
    for (auto& c : cases) {
        // lines_ outlives an iteration, so both lines are set for each case and none inherits from
        // the one before.
        lines_[1] = c.alg;
        lines_[5] = c.q_key_n + " 3";
        mexo_run r = run();
        if (c.rejected) {
            EXPECT_EQ(r.status, 1) << c.why;
            EXPECT_EQ(r.err, message(c.q_key_n)) << c.why;
            EXPECT_EQ(r.out, "Reading configuration ...\n") << c.why;
            EXPECT_TRUE(old_outputs_intact()) << c.why;
        } else {
            // An accepted case is checked only for the absence of the limit message.
            EXPECT_EQ(r.err.find("q_key_n must be at most"), std::string::npos) << c.why;
        }
    }
}
