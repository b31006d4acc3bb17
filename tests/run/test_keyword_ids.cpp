/* The largest keyword id the loader takes costs no memory: a run whose
 * dataset holds keyword 2147483646 answers under a 1 GB address-space limit,
 * with the answers of the same dataset where that keyword is 10 (the next id
 * after the others, so that it ranks the same). */
#include <gtest/gtest.h>

#include <string>

#include "core_e2e.h"
#include "mexo_child.h"
#include "result_file.h"

namespace {

std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

/* result.txt without its CPU times, or stat.txt's cost and memory lines. */
std::string without_times(const std::string& text, bool stat)
{
    std::vector<std::string> L = lines_of(text);
    std::string s;
    for (size_t i = 0; i < L.size(); i++)
        if (stat ? i != 2 && i != 3 : L[i].rfind("Time: ", 0) != 0)
            s += L[i] + "\n";
    return s;
}

} // namespace

TEST_F(MexoRunTest, LargestKeywordIdAnsweredUnderOneGigabyte)
{
    const std::string doc = "1,1,2,10\n2,2,3\n3,3,4,10\n4,4,5,1\n5,6,7,10\n6,8,9,1\n";
    lines_[5] = "3 4";
    for (const char* alg : {"1", "3", "32", "52", "82"}) {
        lines_[1] = alg;
        lines_[0] = std::string(alg) == "32" ? "1" : "3";
        write_file("doc.txt", doc);
        mexo_run small = run();
        ASSERT_EQ(small.status, 0) << alg << ": " << small.err;
        std::string small_result = without_times(read_file("result.txt"), false);
        std::string small_stat = without_times(read_file("stat.txt"), true);

        write_file("doc.txt", replaced(doc, ",10", ",2147483646"));
        write_file("config.txt", config_text());
        /* Under AddressSanitizer, whose shadow memory no such limit admits,
         * the answers alone are compared. */
        mexo_run large = run_with("", kAddressLimitsWork ? "ulimit -v 1048576; " : "");
        ASSERT_EQ(large.status, 0) << alg << ": " << large.err;
        EXPECT_TRUE(contains(large.out, "Maximum key id: 2147483646\n")) << alg;
        EXPECT_EQ(without_times(replaced(read_file("result.txt"), "2147483646", "10"), false), small_result) << alg;
        EXPECT_EQ(without_times(read_file("stat.txt"), true), small_stat) << alg;
    }
}
