/* Tree blocks: every block zeroed, aligned and apart from every other,
 * across more than one mapping and beside blocks too large for a mapping;
 * freed in any order, after which new blocks are zeroed again. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tree_blocks.h"

namespace {

struct block {
    unsigned char* p;
    size_t n;
};

/* Sizes from 0 to a few kilobytes, about 90 MB in all, and two of 9 MB. */
std::vector<block> alloc_many(std::mt19937& gen)
{
    std::vector<block> v;
    size_t total = 0;
    for (int i = 0; total < ((size_t)90 << 20); i++) {
        size_t n = i % 97 == 0 ? 0 : gen() % 8000;
        if (i == 5 || i == 9000)
            n = (size_t)9 << 20;
        v.push_back({(unsigned char*)tree_block_alloc(n), n});
        total += n;
    }
    return v;
}

bool zeroed(const block& b)
{
    for (size_t i = 0; i < b.n; i++)
        if (b.p[i] != 0)
            return false;
    return true;
}

TEST(TreeBlocks, BlocksAreZeroedAlignedAndApart)
{
    std::mt19937 gen(3);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "first blocks" : "after every block was freed");
        std::vector<block> v = alloc_many(gen);
        for (size_t k = 0; k < v.size(); k++) {
            ASSERT_NE(v[k].p, nullptr);
            EXPECT_EQ((uintptr_t)v[k].p % 16, 0u) << "block " << k;
            ASSERT_TRUE(zeroed(v[k])) << "block " << k << " of " << v[k].n << " bytes";
            memset(v[k].p, (int)(k % 251) + 1, v[k].n);
        }
        for (size_t k = 0; k < v.size(); k++)
            for (size_t i = 0; i < v[k].n; i += 61)
                ASSERT_EQ(v[k].p[i], (unsigned char)(k % 251 + 1)) << "block " << k << " overwritten at " << i;
        std::shuffle(v.begin(), v.end(), gen);
        for (const block& b : v)
            tree_block_free(b.p);
    }
    tree_block_free(nullptr);
    tree_block_free(malloc(10)); /* a malloc'ed pointer goes back to malloc */
}

} // namespace
