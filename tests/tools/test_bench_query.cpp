/* bench_query's rows: a query that the per-query time limit ended with its
 * best set so far is counted as capped, not as a finished query, so it
 * stays out of the time and agreement columns; algorithm 4, with nothing
 * to cut short, and the reference are never capped.  Every column is
 * explained in the usage text. */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core_tmpdir.h"
#include "result_file.h"

namespace {

class BenchQuery : public TmpDirTest {
protected:
    void SetUp() override
    {
        TmpDirTest::SetUp();
        std::string gen = std::string("'") + GEN_DATASET_BIN +
                          "' --profile gazetteer --n 600 --seed 3 --loc loc.txt --doc doc.txt >/dev/null";
        ASSERT_EQ(system(gen.c_str()), 0);
    }

    /* The table rows of a run, each split into its fields, by algorithm. */
    std::vector<std::vector<std::string>> rows(const std::string& extra)
    {
        std::string cmd = std::string("'") + BENCH_QUERY_BIN +
                          "' --dir . --n 600 --run '1:1;4:1' --keys 3 --bands 0-100 --queries 5 " + extra +
                          " >bq_out.txt 2>bq_err.txt";
        EXPECT_EQ(system(cmd.c_str()), 0) << read_file("bq_err.txt");
        std::vector<std::vector<std::string>> table;
        for (const std::string& line : lines_of(read_file("bq_out.txt"))) {
            std::stringstream ss(line);
            std::vector<std::string> f;
            for (std::string w; ss >> w;)
                f.push_back(w);
            if (!f.empty() && (f[0] == "alg" || isdigit((unsigned char)f[0][0])))
                table.push_back(f);
        }
        return table;
    }
};

} // namespace

TEST_F(BenchQuery, QueriesEndedByTheTimeLimitAreCountedAsCapped)
{
    struct {
        const char* extra;
        const char* capped_1; /* capped queries of algorithm 1 */
        const char* agree_1;
    } cases[] = {
        {"", "0", "5/5"},
        {"--time-limit 0.000000001", "5", "0/0"},
        {"--exact-limit 0.000000001", "5", "0/0"},
    };
    for (auto& c : cases) {
        std::vector<std::vector<std::string>> t = rows(c.extra);
        ASSERT_EQ(t.size(), 4u) << c.extra << "\n" << read_file("bq_out.txt");
        ASSERT_EQ(t[0].size(), 20u) << "the header, \"med ms\" and the other times and ratios two words each";
        EXPECT_EQ(t[0].back(), "capped");
        struct {
            size_t row;
            const char* alg;
            const char* capped;
        } expect[] = {{1, "0", "0"}, {2, "1", c.capped_1}, {3, "4", "0"}};
        for (auto& e : expect) {
            ASSERT_EQ(t[e.row].size(), 14u) << c.extra;
            EXPECT_EQ(t[e.row][0], e.alg) << c.extra;
            EXPECT_EQ(t[e.row][13], e.capped) << c.extra << ": algorithm " << e.alg;
            EXPECT_EQ(t[e.row][12], "0") << c.extra << ": none unfinished";
        }
        EXPECT_EQ(t[2][11], c.agree_1) << c.extra;
        if (std::string(c.capped_1) == "5") {
            EXPECT_EQ(t[2][5], "nan") << "no finished query to take a median of";
        }
    }
}

TEST_F(BenchQuery, UsageExplainsEveryColumn)
{
    std::string cmd = std::string("'") + BENCH_QUERY_BIN + "' --help 2>bq_err.txt";
    EXPECT_NE(system(cmd.c_str()), 0);
    std::string usage = read_file("bq_err.txt");
    for (const char* column : {"alg", "label", "m (", "band (", "k (", "med ms", "p90 ms", "max ms", "x med", "x p90",
                               "x max", "agree:", "unfinished:", "capped:"})
        EXPECT_NE(usage.find(column), std::string::npos) << column;
}
