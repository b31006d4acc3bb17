/* The memory counter operations: a batched charge or release is the same
 * as its single calls and returns the counter exactly, and the peak only
 * rises, and only strictly past the counter. */
#include <gtest/gtest.h>

#include "data_struct.h"
#include "mem_count.h"

namespace {

TEST(MemCount, BatchedCallsEqualTheirSingleCalls)
{
    struct Case {
        int amount;
        long n;
        const char* why;
    } cases[] = {
        {SIZE_K_NODE, 0, "no entry: nothing changes"},
        {SIZE_K_NODE, -3, "a negative count changes nothing"},
        {SIZE_OBJ_NODE, 1, "one entry"},
        {SIZE_K_NODE, 1000000, "24 MB of keyword entries, past what a float holds exactly"},
    };
    for (const Case& c : cases) {
        mem_count_t one = {96, 96}, many = {96, 96};
        mem_add_n(&one, c.amount, c.n);
        for (long i = 0; i < c.n; i++)
            mem_add(&many, c.amount);
        EXPECT_EQ(one.v, many.v) << c.why;
        EXPECT_EQ(one.peak, many.peak) << c.why;
        mem_sub_n(&one, c.amount, c.n);
        for (long i = 0; i < c.n; i++)
            mem_sub(&many, c.amount);
        EXPECT_EQ(one.v, 96) << c.why << ": the release returns the counter exactly";
        EXPECT_EQ(many.v, 96) << c.why;
        EXPECT_EQ(one.peak, c.n > 0 ? 96 + (double)c.amount * (double)c.n : 96) << c.why << ": the peak stays";
    }
}

TEST(MemCount, PeakRisesOnlyPastTheCounter)
{
    mem_count_t c = {0, 0};
    mem_add(&c, 40);
    mem_sub(&c, 40);
    EXPECT_EQ(c.v, 0);
    EXPECT_EQ(c.peak, 40);
    mem_add(&c, 40); /* back up to the peak, not past it */
    EXPECT_EQ(c.peak, 40);
    mem_add_no_peak(&c, 100);
    EXPECT_EQ(c.v, 140);
    EXPECT_EQ(c.peak, 40) << "a charge that must not raise the peak";
    mem_peak_reaching(&c, 30);
    EXPECT_EQ(c.peak, 40) << "a reach below the peak leaves it";
    mem_peak_reaching(&c, c.v);
    EXPECT_EQ(c.peak, 140);
    mem_give_back(&c, 140);
    EXPECT_EQ(c.v, 0);
    EXPECT_EQ(c.peak, 140);
}

} // namespace
