/* The random helpers of query generation: ranges of the draws and their
 * consumption of the rand() sequence. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rand_util.h"

TEST(RandUtil, IntegerDrawsAndTheirConsumption)
{
    // rand_i(5, 5) and rand_i(6, 5) draw nothing: the next rand() value is
    // the one a fresh generator would give first.
    srand(11);
    int first = rand();
    srand(11);
    EXPECT_EQ(rand_i(5, 5), 5);
    EXPECT_EQ(rand_i(6, 5), 0);
    EXPECT_EQ(rand(), first);

    srand(11);
    EXPECT_EQ(rand_i(3, 9), 3 + first % 7);

    srand(5);
    for (int i = 0; i < 2000; i++) {
        int v = rand_i(-2, 4);
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 4);
    }
}

TEST(RandUtil, FloatDraws)
{
    EXPECT_EQ(rand_f(2, 1), 0.0f);
    srand(11);
    int first = rand();
    srand(11);
    float expect = (4.0f - 1.5f) * ((float)first / 2147483648.0f) + 1.5f;
    EXPECT_EQ(rand_f(1.5f, 4.0f), expect);
    srand(3);
    for (int i = 0; i < 2000; i++) {
        float v = rand_f(-1.0f, 1.0f);
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
    EXPECT_EQ(rand_f(7.0f, 7.0f), 7.0f);
}

TEST(RandUtil, IsOldLooksOnlyAtTheFirstCurEntries)
{
    int v[4] = {3, 1, 4, 1};
    struct { int cur, var; bool old; } cases[] = {
        {0, 3, false}, // nothing recorded yet
        {1, 3, true},
        {2, 4, false}, // 4 is at index 2, beyond cur
        {3, 4, true},
        {4, 9, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(is_old(v, c.cur, c.var), c.old) << c.cur << " " << c.var;
}
