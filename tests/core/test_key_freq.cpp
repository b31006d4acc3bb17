/* Keyword counts against a brute-force count: ids by first appearance, a
 * keyword held by nearly every entry, ids across the counting table's
 * limit, ids up to the largest one the loader takes, and entry bounds that
 * are too small; then lookups of present, absent and non-whole keywords. */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "key_freq.h"

namespace {

std::map<int, int> brute_counts(const std::vector<uint32_t>& keys)
{
    std::map<int, int> m;
    for (uint32_t k : keys)
        m[(int)k]++;
    return m;
}

key_freq_t counted(const std::vector<uint32_t>& keys, size_t bound)
{
    key_counter_t c;
    key_counter_init(&c, bound);
    for (uint32_t k : keys)
        key_counter_add(&c, k);
    key_freq_t f;
    key_counter_finish(&c, &f);
    EXPECT_TRUE(c.table.empty() && c.large.empty()) << "the counter is emptied";
    return f;
}

std::map<int, int> as_map(const key_freq_t& f)
{
    std::map<int, int> m;
    int prev = -1;
    for (const key_freq_pair_t& p : f.pairs) {
        EXPECT_GT(p.key, prev) << "ascending, distinct";
        EXPECT_GE(p.freq, 1);
        prev = p.key;
        m[p.key] = p.freq;
    }
    return m;
}

} // namespace

TEST(KeyFreq, CountsAreTheBruteForceCounts)
{
    const uint32_t KEY_MAX = 2147483646u;
    struct {
        const char* why;
        int entries;
        uint32_t lo, hi; /* uniform ids in lo..hi, besides the common one */
        uint32_t common; /* held by every third entry */
        size_t bound;    /* entry bound given to the counter */
    } cases[] = {
        {"first appearance, dense", 5000, 0, 3000, 1, 5000},
        {"ids around the table's limit", 4000, 900, 1200, 1100, 16},
        {"every id past the table", 20000, 100000, KEY_MAX, KEY_MAX, 0},
        {"ids of every bit width", 30000, 0, KEY_MAX, 0, 30000},
        {"bound far too small", 3000, 0, 40000, 7, 1},
        {"no entries", 0, 0, 0, 0, 0},
    };
    for (auto& c : cases) {
        std::mt19937 rng(7);
        std::uniform_int_distribution<uint32_t> u(c.lo, c.hi);
        std::vector<uint32_t> keys;
        for (int i = 0; i < c.entries; i++)
            keys.push_back(i % 3 == 0 ? c.common : u(rng));
        key_freq_t f = counted(keys, c.bound);
        EXPECT_EQ(as_map(f), brute_counts(keys)) << c.why;
        EXPECT_EQ(key_freq_max_key(&f), keys.empty() ? 0 : brute_counts(keys).rbegin()->first) << c.why;
    }
}

TEST(KeyFreq, LargeIdsStayOutOfTheTable)
{
    std::vector<uint32_t> keys = {5, 2147483646u, 5, 20000000, 2147483646u, 0};
    key_counter_t c;
    key_counter_init(&c, keys.size());
    for (uint32_t k : keys)
        key_counter_add(&c, k);
    EXPECT_LE(c.table.size(), keys.size() + 1024) << "large ids are not counted in the table";
    EXPECT_EQ(c.large.size(), 3u);
    key_freq_t f;
    key_counter_finish(&c, &f);
    EXPECT_EQ(as_map(f), brute_counts(keys));
}

TEST(KeyFreq, Find)
{
    key_freq_t f = {{{0, 4}, {3, 1}, {17, 2}, {2147483646, 9}}};
    struct {
        double key;
        int want; /* 0: absent */
    } cases[] = {{0, 4}, {3, 1}, {17, 2}, {2147483646, 9}, {1, 0}, {18, 0}, {3.5, 0}, {-1, 0}, {2147483647.0, 0}};
    for (auto& c : cases) {
        const key_freq_pair_t* p = key_freq_find(&f, c.key);
        EXPECT_EQ(p == NULL ? 0 : p->freq, c.want) << c.key;
    }
    key_freq_t none;
    EXPECT_EQ(key_freq_find(&none, 0), nullptr);
    EXPECT_EQ(key_freq_max_key(&none), 0);
}
