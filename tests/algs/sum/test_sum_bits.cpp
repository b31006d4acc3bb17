/* Keyword-subset words: the word of a keyword set, the subset enumeration
 * against a brute-force enumeration, find/insert/remove with duplicates,
 * and the counted memory. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "reference.h"
#include "sum_alg.h"
#include "test_tree.h"

namespace {

// Walks from the node after the head, since p_head is a sentinel that carries no word. The words
// come back in list order, so comparing against a vector checks order and duplicates as well as
// content.
std::vector<unsigned int> words_of(bit_set_t* bit_set_v)
{
    std::vector<unsigned int> v;
    for (bit_node_t* b = bit_set_v->p_head->next; b != NULL; b = b->next)
        v.push_back(b->bit_string);
    return v;
}

// The caller owns the node until it is linked with bit_set_insert; from then on release_bit_set
// gives it back. A node that stays outside a set needs its own release_bit_node.
bit_node_t* word(unsigned int w)
{
    bit_node_t* b = alloc_bit_node(&test_mem);
    b->bit_string = w;
    return b;
}

struct SumBitsTest : ::testing::Test {
    // CountedMemory compares test_mem.v and its peak with absolute numbers, so counts left over
    // from an earlier test would break it.
    void SetUp() override { reset_test_counters(); }
};

}  // namespace

TEST_F(SumBitsTest, WordOfKeywordSet)
{
    std::vector<double> array = {10, 20, 30};
    // In the first case 30 sits at index 2 and 10 at index 0, so the word is 4 + 1 = 5.
    struct { std::vector<double> keys; unsigned int expected; const char* why; } cases[] = {
        {{30, 10}, 5, "keyword i sets bit value 2^i, whatever the set's order"},
        {{20}, 2, "the middle keyword"},
        {{10, 20, 30}, 7, "the full set is 2^n - 1"},
        {{40, 20}, 2, "a keyword absent from the array sets nothing"},
        {{}, 0, "an empty keyword set gives the empty word"},
        {{20, 20}, 2, "a repeated keyword sets its bit once"},
    };
    for (auto& c : cases) {
        psi_t* psi_v = ref_make_psi(c.keys);
        bit_node_t* b = psi_to_bit_node(&test_mem, array.data(), 3, psi_v);
        EXPECT_EQ(b->bit_string, c.expected) << c.why;
        EXPECT_EQ(map_to_integer(b), c.expected) << c.why;
        EXPECT_EQ(b->next, nullptr);
        release_bit_node(&test_mem, b);
        ref_release_psi(psi_v);
    }
}

TEST_F(SumBitsTest, WordUsesFirstMatchAndDropsIndicesFrom32)
{
    /* 34 keywords: 100 + i at index i; index 33 repeats keyword 100. */
    std::vector<double> array;
    // Indices 0 to 32 get keywords 100 to 132, so 131 lands on the last index that fits a 32-bit
    // word and 132 on the first that doesn't.
    for (int i = 0; i < 33; i++)
        array.push_back(100 + i);
    array.push_back(100);
    psi_t* top = ref_make_psi({131});
    psi_t* beyond = ref_make_psi({132});
    psi_t* first = ref_make_psi({100});
    bit_node_t* b_top = psi_to_bit_node(&test_mem, array.data(), (int)array.size(), top);
    bit_node_t* b_beyond = psi_to_bit_node(&test_mem, array.data(), (int)array.size(), beyond);
    bit_node_t* b_first = psi_to_bit_node(&test_mem, array.data(), (int)array.size(), first);
    EXPECT_EQ(b_top->bit_string, 2147483648u) << "index 31 is the top bit";
    EXPECT_EQ(b_beyond->bit_string, 0u) << "index 32 has no bit";
    EXPECT_EQ(b_first->bit_string, 1u) << "the first matching index counts";
    release_bit_node(&test_mem, b_top);
    release_bit_node(&test_mem, b_beyond);
    release_bit_node(&test_mem, b_first);
    ref_release_psi(top);
    ref_release_psi(beyond);
    ref_release_psi(first);
}

TEST_F(SumBitsTest, AllSubsetsInIncreasingOrderMatchBruteForce)
{
    // The words with bit 31 set check that the enumeration also ends when the largest subset lies
    // at the top of the unsigned range.
    unsigned int words[] = {0u, 1u, 5u, 0x2Cu, 0xFFu, 0x80000001u, 0xC0000000u, 0x000F0F00u};
    for (unsigned int w : words) {
        std::vector<unsigned int> expected;
        unsigned int v = 0; /* (v - w) & w is the next subset of w in increasing order */
        // With w = 5, v runs 0, 1, 4, 5 and then wraps to 0, which ends the loop. The test comes
        // after the push because the empty subset is itself 0; for w = 0 that still yields one
        // entry.
        do {
            expected.push_back(v);
            v = (v - w) & w;
        } while (v != 0);
        bit_node_t* b = word(w);
        bit_set_t* all = find_all_bit_set(&test_mem, b);
        EXPECT_EQ(words_of(all), expected) << "word " << w;
        // bit_n counts the listed nodes without the head.
        EXPECT_EQ(all->bit_n, (int)expected.size()) << "word " << w;
        release_bit_set(all);
        release_bit_node(&test_mem, b);
    }
}

TEST_F(SumBitsTest, WorkedSubsetLists)
{
    bit_node_t* five = word(5);
    bit_node_t* zero = word(0);
    bit_set_t* of_five = find_all_bit_set(&test_mem, five);
    bit_set_t* of_zero = find_all_bit_set(&test_mem, zero);
    EXPECT_EQ(words_of(of_five), (std::vector<unsigned int>{0, 1, 4, 5}));
    EXPECT_EQ(of_five->bit_n, 4);
    EXPECT_EQ(words_of(of_zero), (std::vector<unsigned int>{0}));
    EXPECT_EQ(of_zero->bit_n, 1);
    release_bit_set(of_five);
    release_bit_set(of_zero);
    release_bit_node(&test_mem, five);
    release_bit_node(&test_mem, zero);
}

TEST_F(SumBitsTest, InsertFindRemoveWithDuplicates)
{
    bit_set_t* s = alloc_bit_set(&test_mem);
    bit_node_t* a = word(3);
    bit_node_t* b = word(6);
    // Same word as a but a separate node, so the pointer checks below can tell which of the two
    // was removed.
    bit_node_t* c = word(3);
    bit_set_insert(s, a);
    bit_set_insert(s, b);
    bit_set_insert(s, c);
    EXPECT_EQ(words_of(s), (std::vector<unsigned int>{3, 6, 3})) << "front insertion links the node itself";
    EXPECT_EQ(s->p_head->next, c);

    // Never linked into s: find and remove match by word, not by node address.
    bit_node_t* probe = word(3);
    bit_node_t* absent = word(9);
    EXPECT_TRUE(bit_set_find(s, probe));
    EXPECT_FALSE(bit_set_find(s, absent));

    EXPECT_TRUE(bit_set_remove(s, probe)) << "removes the occurrence nearest the front";
    EXPECT_EQ(s->bit_n, 2);
    EXPECT_EQ(s->p_head->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_TRUE(bit_set_find(s, probe)) << "the second occurrence is still there";
    EXPECT_FALSE(bit_set_remove(s, absent));
    EXPECT_EQ(s->bit_n, 2);

    // Here the argument is the listed node itself. It held the last 3, so the same removal through
    // probe then fails and only 6 is left.
    EXPECT_TRUE(bit_set_remove(s, a)) << "removing a listed node by itself";
    EXPECT_FALSE(bit_set_remove(s, probe));
    EXPECT_EQ(words_of(s), (std::vector<unsigned int>{6}));
    // These two never joined the set, so release_bit_set would not reach them; b goes with s.
    release_bit_node(&test_mem, probe);
    release_bit_node(&test_mem, absent);
    release_bit_set(s);
}

TEST_F(SumBitsTest, CountedMemory)
{
    release_bit_set(NULL);
    EXPECT_EQ(test_mem.v, 0.0f) << "releasing null does nothing";

    bit_set_t* s = alloc_bit_set(&test_mem);
    EXPECT_EQ(test_mem.v, 32.0f) << "a set and its head";
    bit_set_insert(s, alloc_bit_node(&test_mem));
    bit_node_t* first = s->p_head->next;
    // A copy is needed because insertion links the node it is given: inserting first again would
    // make it its own successor.
    bit_set_insert(s, copy_bit_node(&test_mem, first));
    release_bit_set(s);
    EXPECT_EQ(test_mem.v, 0.0f) << "the set gives back itself, its head and both nodes";
    // 32 for the set and its head plus two nodes of 16 each.
    EXPECT_EQ(test_mem.peak, 64.0f);

    bit_node_t* w = word(0x1F);
    // Taken after w is allocated, so the difference below covers only what find_all_bit_set adds.
    // 0x1F has five bits, hence 2^5 = 32 subsets and 32 + 512 = 544 counted.
    float before = test_mem.v;
    bit_set_t* all = find_all_bit_set(&test_mem, w);
    EXPECT_EQ(test_mem.v - before, 32.0f + 32 * 16.0f) << "one node per subset";
    release_bit_set(all);
    EXPECT_EQ(test_mem.v, before);
    release_bit_node(&test_mem, w);
    EXPECT_EQ(test_mem.v, 0.0f);
}
