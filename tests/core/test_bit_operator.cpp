/* Bit words: the numbering of positions (0 is the most significant bit),
 * the -1 answer outside 0..31, and that set/clear never carry. */
#include <gtest/gtest.h>

#include "bit_operator.h"

// A position k stands for 2^(31 - k), so the word 0x00010000, which is 2^16, must answer 1 at k =
// 15.
TEST(BitWord, PositionsAtBothEndsAndOutside)
{
    struct { unsigned int v; int k; int want; const char* why; } cases[] = {
        {2147483648u, 0, 1, "position 0 is 2^31"},
        {2147483648u, 1, 0, "only position 0 set"},
        {1u, 31, 1, "position 31 is 2^0"},
        {1u, 30, 0, "only position 31 set"},
        {0xFFFFFFFFu, 32, -1, "past the last position"},
        {0xFFFFFFFFu, -1, -1, "before the first position"},
        {0u, 32, -1, "outside reads -1 whatever the word"},
        {0u, -1, -1, "outside reads -1 whatever the word"},
        {0x00010000u, 15, 1, "2^16 is position 15"},
    };
    // The outside cases run on both an all-ones and a zero word, so -1 can't be confused with a
    // bit that was really read.
    for (auto& c : cases)
        EXPECT_EQ(get_k_bit(c.v, c.k), c.want) << c.why << " v=" << c.v << " k=" << c.k;
}

TEST(BitWord, SetAndClearAreIdempotentAndIgnoreOutside)
{
    unsigned int v = 0;
    insert_k_bit(v, 0);
    EXPECT_EQ(v, 2147483648u);
    // Adding 2^31 a second time would wrap the 32-bit word to 0, so the repeated call tells an or
    // from a sum.
    insert_k_bit(v, 0);
    EXPECT_EQ(v, 2147483648u) << "setting a set position must not carry";
    insert_k_bit(v, 31);
    EXPECT_EQ(v, 2147483649u);
    insert_k_bit(v, 32);
    insert_k_bit(v, -1);
    EXPECT_EQ(v, 2147483649u);
    // Position 5 is 2^26, clear in this word; plain subtraction would leave 2080374785 and disturb
    // other bits.
    delete_k_bit(v, 5);
    EXPECT_EQ(v, 2147483649u) << "clearing a clear position must not borrow";
    delete_k_bit(v, 32);
    delete_k_bit(v, -1);
    EXPECT_EQ(v, 2147483649u);
    delete_k_bit(v, 0);
    EXPECT_EQ(v, 1u);
    delete_k_bit(v, 31);
    EXPECT_EQ(v, 0u);
}

TEST(BitWord, EveryPositionAgreesWithItsShift)
{
    for (int k = 0; k < 32; k++) {
        unsigned int v = 0;
        insert_k_bit(v, k);
        EXPECT_EQ(v, 1u << (31 - k)) << k;
        // Reading back all 32 positions also catches an insert that touches a neighbour of k.
        for (int j = 0; j < 32; j++)
            EXPECT_EQ(get_k_bit(v, j), j == k ? 1 : 0) << k << " " << j;
        delete_k_bit(v, k);
        EXPECT_EQ(v, 0u) << k;
    }
}

TEST(BitWord, UnionMatchesBitwiseOr)
{
    unsigned int words[] = {0u, 1u, 2147483648u, 0xFFFFFFFFu, 0x0F0F0F0Fu, 0xA5A5A5A5u, 0x80000001u};
    for (unsigned int a : words)
        for (unsigned int b : words) {
            // The union is written into its first argument, so a copy keeps a for the expected
            // value. Overlaps matter: 1 and 0x80000001 must give 0x80000001, where a sum gives
            // 0x80000002.
            unsigned int v = a;
            union_bit(v, b);
            EXPECT_EQ(v, a | b) << a << " " << b;
        }
}
