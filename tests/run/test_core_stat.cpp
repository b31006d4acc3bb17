/* CPU-time differences and the stat.txt layout. */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "core_tmpdir.h"
#include "cpu_time.h"
#include "data_struct.h"
#include "mexo_stat.h"

namespace {

struct timespec at(long sec, long nsec)
{
    struct timespec t;
    t.tv_sec = sec;
    t.tv_nsec = nsec;
    return t;
}

} // namespace

TEST(CoreTime, DifferencesFieldByField)
{
    struct {
        struct timespec sta, end;
        float seconds;
    } cases[] = {
        {at(1, 900000000), at(2, 100000000), 0.2f}, // negative nanosecond difference
        {at(5, 5), at(5, 5), 0},
        {at(0, 250000000), at(1, 500000000), 1.25f},
        {at(7, 0), at(7, 1), 1e-9f},   // one nanosecond is not lost
        {at(0, 0), at(3600, 1000), 3600.000001f},
    };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ(GetTime(&c.sta, &c.end), c.seconds);
}

/* The snapshots follow the process's CPU clock: work between two of them
 * shows as a positive, increasing figure. */
TEST(CoreTime, SnapshotsFollowTheProcessClock)
{
    struct timespec a, b, c;
    GetCurTime(&a);
    volatile double sink = 0;
    for (int i = 0; i < 200000; i++)
        sink = sink + i * 0.5;
    GetCurTime(&b);
    GetCurTime(&c);
    EXPECT_GT(GetTime(&a, &b), 0.0f);
    EXPECT_GE(GetTime(&a, &c), GetTime(&a, &b));
}

class CoreStat : public TmpDirTest {};

TEST_F(CoreStat, EightLinesFromStatV)
{
    memset(&stat_v, 0, sizeof(stat_v));
    stat_v.aver_cost = 12.5;
    stat_v.irtree_build_time = 1.25f;
    stat_v.q_time = 0.5f;
    stat_v.memory_max = 1048576;
    stat_v.tree_memory_max = 524288;
    stat_v.memory_v = 77; // current figures are not printed
    write_file("stat.txt", "an older and much longer file\n\n\n\n\n\n\n\n\n\n");
    print_mexo_stat(NULL, 1);
    EXPECT_EQ(read_file("stat.txt"), "12.500000\n\n1.250000\n0.500000\n\n1.000000\n0.500000\n\n");
}

TEST_F(CoreStat, UnwritableFileExitsWithOne)
{
    ASSERT_EQ(mkdir("stat.txt", 0755), 0);
    EXPECT_EXIT(print_mexo_stat(NULL, 1), ::testing::ExitedWithCode(1), "^Cannot open the mexo_stat file.\n$");
}
