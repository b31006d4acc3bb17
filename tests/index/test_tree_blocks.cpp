/* Tree blocks: every block zeroed, aligned and apart from every other,
 * across more than one mapping and beside blocks too large for a mapping;
 * two records cut blocks in turn, and releasing one leaves the other's
 * blocks as they were, after which the released record cuts zeroed blocks
 * again. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tree_blocks.h"

namespace {

struct block {
    unsigned char* p;
    size_t n;
    int owner; /* 0 or 1: the record it was cut from */
};

/* Sizes from 0 to a few kilobytes, about 90 MB in all, taken from the two
 * records in a random order, and one of 9 MB from each. */
std::vector<block> alloc_many(std::mt19937& gen, tree_blocks_t* b)
{
    std::vector<block> v;
    size_t total = 0;
    for (int i = 0; total < ((size_t)90 << 20); i++) {
        size_t n = i % 97 == 0 ? 0 : gen() % 8000;
        int owner = (int)(gen() % 2);
        if (i == 5 || i == 9000) {
            n = (size_t)9 << 20;
            owner = i == 5 ? 0 : 1;
        }
        v.push_back({(unsigned char*)tree_block_alloc(&b[owner], n), n, owner});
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

unsigned char mark(size_t k) { return (unsigned char)(k % 251 + 1); }

void expect_marked(const std::vector<block>& v, int owner)
{
    for (size_t k = 0; k < v.size(); k++) {
        if (v[k].owner != owner)
            continue;
        for (size_t i = 0; i < v[k].n; i += 61)
            ASSERT_EQ(v[k].p[i], mark(k)) << "block " << k << " overwritten at " << i;
    }
}

TEST(TreeBlocks, TwoRecordsCutZeroedAlignedDisjointBlocksAndReleaseApart)
{
    std::mt19937 gen(3);
    tree_blocks_t b[2] = {{}, {}};
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "first blocks" : "after the first record was released");
        std::vector<block> v = alloc_many(gen, b);
        for (size_t k = 0; k < v.size(); k++) {
            ASSERT_NE(v[k].p, nullptr);
            EXPECT_EQ((uintptr_t)v[k].p % 16, 0u) << "block " << k;
            ASSERT_TRUE(zeroed(v[k])) << "block " << k << " of " << v[k].n << " bytes";
            memset(v[k].p, mark(k), v[k].n);
        }
        expect_marked(v, 0);
        expect_marked(v, 1);
        ASSERT_NE(b[0].maps, nullptr);
        ASSERT_NE(b[0].alone, nullptr) << "a block of 9 MB is too large for a mapping";
        release_tree_blocks(&b[0]);
        EXPECT_EQ(b[0].maps, nullptr);
        EXPECT_EQ(b[0].alone, nullptr);
        EXPECT_EQ(b[0].at, nullptr);
        expect_marked(v, 1);
    }
    release_tree_blocks(&b[1]);
    release_tree_blocks(&b[1]); /* a record without blocks */
    EXPECT_EQ(b[1].maps, nullptr);
}

} // namespace
