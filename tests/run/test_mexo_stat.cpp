/* The stat.txt layout and its write failure. */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "core_tmpdir.h"
#include "data_struct.h"
#include "mexo_stat.h"

class MexoStat : public TmpDirTest {};

TEST_F(MexoStat, EightLinesFromStatV)
{
    memset(&stat_v, 0, sizeof(stat_v));
    stat_v.aver_cost = 12.5;
    stat_v.irtree_build_time = 1.25f;
    stat_v.q_time = 0.5f;
    stat_v.memory_max = 1048576;
    stat_v.tree_memory_max = 524288;
    stat_v.memory_v = 77; // current figures are not printed
    write_file("stat.txt", "an older and much longer file\n\n\n\n\n\n\n\n\n\n");
    print_mexo_stat();
    EXPECT_EQ(read_file("stat.txt"), "12.500000\n\n1.250000\n0.500000\n\n1.000000\n0.500000\n\n");
}

TEST_F(MexoStat, UnwritableFileExitsWithOne)
{
    ASSERT_EQ(mkdir("stat.txt", 0755), 0);
    EXPECT_EXIT(print_mexo_stat(), ::testing::ExitedWithCode(1), "^Cannot open the mexo_stat file stat.txt: Is a directory.\n$");
}
