/* Runs under an address-space limit: an allocation that fails anywhere
 * (the standard containers of an algorithm included) ends the run with
 * "Out of memory." and status 1, never with an abort; the node-set search,
 * whose memory cap follows the process's limits, ends its query with the
 * best set found instead. */
#include <gtest/gtest.h>

#include "core_e2e.h"
#include "mexo_child.h"

namespace {

class MemoryLimitTest : public MexoRunTest {
protected:
    /* Gazetteer-shaped places: a keyword held by nearly every place, so the
     * exact searches on the most frequent keywords grow large. */
    void use_gazetteer(int n, unsigned seed)
    {
        std::string cmd = std::string("'") + GEN_DATASET_BIN + "' --profile gazetteer --n " + std::to_string(n) +
                          " --seed " + std::to_string(seed) + " --loc loc.txt --doc doc.txt >/dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0);
        lines_[2] = "2 " + std::to_string(n) + " loc.txt";
    }
};

/* Algorithm 6 with 8 keywords of the window 0-10: its object pairs grow
 * past every one of these limits on some query, which ends the run with
 * the message or, stopped at the memory cap, the query with its best set. */
TEST_F(MemoryLimitTest, ExhaustedMemoryIsAMessage)
{
    if (!kAddressLimitsWork)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limits";
    use_gazetteer(20000, 3);
    lines_[0] = "1";
    lines_[1] = "6";
    lines_[5] = "8 6";
    lines_[6] = "0 10";
    write_file("config.txt", config_text());
    for (int mb : {40, 64, 96}) {
        child_setup s;
        s.address_space = (rlim_t)mb << 20;
        child_end e = run_mexo(s);
        EXPECT_EQ(e.signal, 0) << mb << " MB";
        std::string err = read_file("err.txt");
        if (e.status == 0) {
            EXPECT_EQ(err, "") << mb << " MB";
            EXPECT_TRUE(contains(read_file("out.txt"), "MB reached: the query ends with its best set so far.\n"));
        } else {
            EXPECT_EQ(e.status, 1) << mb << " MB";
            EXPECT_EQ(err, "Out of memory.\n") << mb << " MB";
        }
    }
}

/* A query batch larger than the run may hold is refused before the tree
 * step, instead of running out of memory while it is drawn. */
TEST_F(MemoryLimitTest, QueryBatchBeyondTheLimitIsRefusedFirst)
{
    if (!kAddressLimitsWork)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limits";
    lines_[5] = "2 10000000"; /* over 2 GB of queries */
    write_file("config.txt", config_text());
    child_setup s;
    s.address_space = (rlim_t)1 << 30;
    child_end e = run_mexo(s);
    EXPECT_EQ(e.status, 1);
    std::string err = read_file("err.txt");
    EXPECT_EQ(err.substr(0, 44), "config.txt: q_set_size 10000000 takes about ") << err;
    EXPECT_TRUE(contains(err, "more than half of the 1024 MB this run may hold.\n")) << err;
    EXPECT_FALSE(contains(read_file("out.txt"), "Building IR-tree"));
    EXPECT_EQ(read_file("tree.txt"), "<missing>");
    EXPECT_TRUE(old_outputs_intact());
}

/* Algorithm 3 on the example's 5000 places, 6 keywords of the window
 * 10-60: its node sets outgrow these limits within its first query, which
 * then ends at the memory cap with an answer. */
TEST_F(MemoryLimitTest, NodeSetSearchEndsItsQueryWithinTheLimit)
{
    if (!kAddressLimitsWork)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limits";
    std::string cmd = std::string("cp '") + MEXO_SOURCE_DIR + "/example/loc.txt' '" + MEXO_SOURCE_DIR +
                      "/example/doc.txt' .";
    ASSERT_EQ(system(cmd.c_str()), 0);
    lines_[0] = "1";
    lines_[1] = "3";
    lines_[2] = "2 5000 loc.txt";
    lines_[3] = "758 doc.txt";
    lines_[5] = "6 1";
    lines_[6] = "10 60";
    lines_[7] = "7";
    write_file("config.txt", config_text());
    for (int mb : {150, 250}) {
        child_setup s;
        s.address_space = (rlim_t)mb << 20;
        child_end e = run_mexo(s);
        EXPECT_EQ(e.status, 0) << mb << " MB";
        EXPECT_EQ(read_file("err.txt"), "") << mb << " MB";
        EXPECT_TRUE(contains(read_file("out.txt"), "MB reached: the query ends with its best set so far.\n"))
            << mb << " MB";
        EXPECT_TRUE(contains(read_file("result.txt"), "Query #1:\n")) << mb << " MB";
    }
}

} // namespace
