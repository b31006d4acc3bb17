/* CPU-time differences and the stat.txt layout. */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "core_tmpdir.h"
#include "cpu_time.h"
#include "data_struct.h"
#include "mexo_stat.h"

namespace {

struct rusage usage(long usec_user, long usec_sys)
{
    struct rusage r;
    memset(&r, 0, sizeof(r));
    r.ru_utime.tv_sec = usec_user / 1000000;
    r.ru_utime.tv_usec = usec_user % 1000000;
    r.ru_stime.tv_sec = usec_sys / 1000000;
    r.ru_stime.tv_usec = usec_sys % 1000000;
    return r;
}

} // namespace

TEST(CoreTime, DifferencesFieldByField)
{
    struct {
        long sta_u, end_u, sta_s, end_s;
        float user, sys;
    } cases[] = {
        {1900000, 2100000, 0, 0, 0.2f, 0}, // negative microsecond difference
        {0, 0, 5, 5, 0, 0},
        {250000, 1500000, 1000000, 3000001, 1.25f, 2.000001f},
    };
    for (auto& c : cases) {
        struct rusage a = usage(c.sta_u, c.sta_s), b = usage(c.end_u, c.end_s);
        float user = -1, sys = -1;
        GetTime(&a, &b, &user, &sys);
        EXPECT_FLOAT_EQ(user, c.user);
        EXPECT_FLOAT_EQ(sys, c.sys);
    }
    struct rusage now;
    GetCurTime(&now);
    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    EXPECT_LE(now.ru_utime.tv_sec, self.ru_utime.tv_sec);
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
