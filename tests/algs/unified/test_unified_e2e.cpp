/*
 * Algorithms 1 and 2 through the program on the example dataset: every
 * measure answers the whole batch, one result block per query, each block's
 * answer covering its printed keywords.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "core_tmpdir.h"
#include "result_file.h"

namespace {

class UnifiedRun : public TmpDirTest {
protected:
    int run(int cost, int alg, int tree_tag)
    {
        std::string cfg = std::to_string(cost) + "\n" + std::to_string(alg) +
                          "\n2 5000 loc.txt\n758 doc.txt\n" + std::to_string(tree_tag) +
                          " tree.txt\n3 10\n10 60\n7\n";
        write_file("config.txt", cfg);
        std::string cmd = std::string("'") + MEXO_BIN + "' >out.txt 2>err.txt";
        int rc = system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

/* Per block: a non-empty answer, and every printed keyword among the
 * keywords listed after the ids of its answer lines. */
void expect_blocks_cover(const std::string& result, size_t expect_blocks)
{
    std::vector<result_block> blocks = parse_result(result);
    EXPECT_EQ(blocks.size(), expect_blocks);
    for (size_t i = 0; i < blocks.size(); i++) {
        EXPECT_GT(blocks[i].objects.size(), 0u) << "block " << i + 1;
        std::set<double> held;
        for (const std::string& l : blocks[i].objects) {
            std::stringstream ks(l.substr(l.find('\t') + 1));
            double k;
            while (ks >> k)
                held.insert(k);
        }
        for (double key : blocks[i].keys)
            EXPECT_EQ(held.count(key), 1u) << "block " << i + 1 << " misses keyword " << key;
    }
}

TEST_F(UnifiedRun, EveryMeasureAnswersTheWholeExampleBatch)
{
    for (const char* f : {"loc.txt", "doc.txt"})
        write_file(f, read_file(std::string(MEXO_SOURCE_DIR) + "/example/" + f));
    bool tree_written = false;
    for (int alg : {1, 2}) {
        for (int cost = 1; cost <= 8; cost++) {
            ASSERT_EQ(run(cost, alg, tree_written ? 1 : 0), 0) << read_file("err.txt");
            tree_written = true;
            std::string out = read_file("out.txt");
            EXPECT_EQ(out.find("S is null"), std::string::npos);
            EXPECT_NE(out.find(alg == 1 ? "Unified-Exact:" : "Unified-Appro:"), std::string::npos);
            expect_blocks_cover(read_file("result.txt"), 10);
        }
    }
}

} // namespace
