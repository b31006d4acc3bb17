/*
 * Algorithms 1 and 2 through the program on the example dataset: every
 * measure answers the whole batch, one result block per query, each block's
 * answer covering its printed keywords.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "core_tmpdir.h"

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

/* Per block: every printed keyword occurs in some answer line, whose text
 * after the id lists the object's keywords. */
void expect_blocks_cover(const std::string& result, int expect_blocks)
{
    std::stringstream ss(result);
    std::string line;
    int blocks = 0;
    while (std::getline(ss, line)) {
        if (line.rfind("Keywords: ", 0) != 0)
            continue;
        blocks++;
        std::stringstream ks(line.substr(10));
        std::vector<std::string> keys;
        std::string k;
        while (ks >> k)
            keys.push_back(k);
        std::string answer, l;
        std::getline(ss, l); /* Locations */
        std::getline(ss, l); /* empty */
        std::getline(ss, l);
        int n = atoi(l.c_str());
        EXPECT_GT(n, 0);
        for (int i = 0; i < n && std::getline(ss, l); i++)
            answer += " " + l.substr(l.find('\t') + 1);
        for (const std::string& key : keys)
            EXPECT_NE(answer.find(" " + key + "  "), std::string::npos)
                << "block " << blocks << " misses keyword " << key;
    }
    EXPECT_EQ(blocks, expect_blocks);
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
