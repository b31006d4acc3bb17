/* CPU-time snapshots and their differences. */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "cpu_time.h"
#include "data_struct.h"

namespace {

struct timespec at(long sec, long nsec)
{
    struct timespec t;
    t.tv_sec = sec;
    t.tv_nsec = nsec;
    return t;
}

} // namespace

TEST(CpuTime, DifferencesFieldByField)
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
TEST(CpuTime, SnapshotsFollowTheProcessClock)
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
