/* The build's keyword table against std::map: keys shaped as a build feeds
 * them (ids in order of first appearance, a few frequent ids met again and
 * again, the bounds 0 and IF_KEY_MAX), from a table sized far too small so
 * that it grows many times, and the sorted entries it hands over. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "if_table.h"

namespace {

typedef std::map<uint32_t, unsigned> want_t;

/* Every key of want found with its word, and absent keys not found. */
void expect_same(const if_table_t* t, const want_t& want, const char* when)
{
    EXPECT_EQ(t->n, (int)want.size()) << when;
    for (const auto& kv : want) {
        const unsigned* w = if_table_find(t, kv.first);
        ASSERT_NE(w, nullptr) << when << ": key " << kv.first;
        EXPECT_EQ(*w, kv.second) << when << ": key " << kv.first;
    }
    for (uint32_t absent : {1u << 31, IF_KEY_MAX - 1, 999999u})
        if (want.count(absent) == 0) {
            EXPECT_EQ(if_table_find(t, absent), nullptr) << when << ": key " << absent;
        }
}

TEST(IFTable, AgreesWithAMapThroughGrowthAndHandsOverSortedEntries)
{
    struct shape {
        const char* name;
        int expect; /* the size the table is opened for */
        int adds;
    } shapes[] = {
        {"empty", 0, 0},
        {"one key", 0, 1},
        {"a leaf's worth", 64, 120},
        {"grows from 8 to past the radix sort's threshold", 1, 20000},
    };
    for (const shape& sh : shapes) {
        SCOPED_TRACE(sh.name);
        std::mt19937 rng(7);
        if_table_t t = {};
        if_table_open(&t, sh.expect);
        want_t want;
        uint32_t next_new = 0;
        for (int i = 0; i < sh.adds; i++) {
            /* Half new ids, a third one of ten frequent ones, the rest the bounds. */
            uint32_t key;
            int r = (int)(rng() % 6);
            if (r < 3)
                key = next_new++ * 3;
            else if (r < 5)
                key = (uint32_t)(rng() % 10);
            else
                key = rng() % 2 ? 0u : IF_KEY_MAX;
            bool added;
            unsigned* w = if_table_add(&t, key, &added);
            EXPECT_EQ(added, want.count(key) == 0) << "key " << key;
            if (added) {
                EXPECT_EQ(*w, 0u) << "a new key's word starts at 0";
            }
            *w |= 0x80000000u >> (i % 32);
            want[key] |= 0x80000000u >> (i % 32);
            ASSERT_LE(4 * t.n, 3 * t.cap) << "at most three quarters full";
        }
        expect_same(&t, want, "before the hand-over");
        int n = -1;
        IF_entry_t* v = if_table_take_sorted(&t, &n);
        EXPECT_FALSE(if_table_is_open(&t));
        ASSERT_EQ(n, (int)want.size());
        EXPECT_EQ(v == nullptr, n == 0);
        int i = 0;
        for (const auto& kv : want) {
            EXPECT_EQ(v[i].key, kv.first) << "entry " << i;
            EXPECT_EQ(v[i].word, kv.second) << "entry " << i;
            i++;
        }
        free(v);
    }
}

/* Keys a table can hold end at IF_KEY_MAX: 2^32 - 1 would be the free
 * slot's mark once one is added, and fractions and negatives are no ids. */
TEST(IFTable, KeyRange)
{
    struct {
        double key;
        bool held;
    } cases[] = {
        {0.0, true}, {-0.0, true}, {7.0, true}, {4294967294.0, true},
        {4294967295.0, false}, {4294967296.0, false}, {-1.0, false}, {2.5, false},
    };
    for (const auto& c : cases) {
        uint32_t k = 12345;
        EXPECT_EQ(IF_key_of(c.key, k), c.held) << c.key;
        if (c.held) {
            EXPECT_EQ((double)k, c.key);
        }
    }
}

} // namespace
