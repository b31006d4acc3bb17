/* Query generation: the percentile window, the band of frequency ranks, the
 * order of rand() draws replayed by hand, determinism, and the stops. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "irtree_fixture.h"
#include "query_gen.h"
#include "records.h"
#include "test_tree.h"

namespace {

// Checks gen_query_set2 and its helpers by comparing whole batches with expected keywords,
// coordinates and rand() consumption. Datasets are built so that keyword frequencies are known,
// which fixes the rank order and therefore the band that a low..high window selects. The fixed
// cases use small tables and a replay of the draws by hand; the last test repeats the comparison
// on random datasets against plain_window and plain_batch. Replays depend on order: seed,
// generate, take one more rand() value, reseed with the same number, then replay. Batches and
// datasets are owned by the test, which releases them itself.
struct window_case {
    int k_num, low, high, sta, end;
};

TEST(QueryGen, WindowTable)
{
    // Percentiles count down from the most frequent keyword while ranks count up from the least
    // frequent, so the ends swap. For 10 keywords and 10..40 the bounds are 0.6 and 0.9; the first
    // rank r with (r + 1) / 10 not below each bound is 5 and 8.
    const window_case cases[] = {
        {10, 0, 100, 0, 9}, {10, 10, 40, 5, 8},   {10, 0, 0, 9, 9},       {10, 100, 100, 0, 0},
        {10, 50, 50, 4, 4}, {100, 10, 40, 59, 89}, {1000, 0, 10, 899, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k_num << " keywords, " << c.low << ".." << c.high);
        int sta = -1, end = -1;
        ASSERT_TRUE(get_key_window(c.k_num, c.low, c.high, sta, end));
        EXPECT_EQ(sta, c.sta);
        EXPECT_EQ(end, c.end);
    }
    int sta, end;
    // With no keywords there is no rank to return, so even the full 0..100 window must report
    // failure.
    EXPECT_FALSE(get_key_window(0, 0, 100, sta, end));
}

/* Keyword id k (0..9) is held by freq[k] objects; ranks by ascending
 * frequency, ties by ascending id. */
data_t* freq_dataset(const std::vector<int>& freq)
{
    // Each object carries a single keyword, so a keyword's frequency equals its number of objects;
    // FREQ gives 55 objects. The running size of pts spreads them along a line.
    std::vector<point_rec> pts;
    for (size_t k = 0; k < freq.size(); k++)
        for (int c = 0; c < freq[k]; c++)
            pts.push_back({(float)pts.size(), 2.0f * (float)pts.size(), {(double)k}});
    return make_data(pts);
}

const std::vector<int> FREQ = {7, 2, 9, 4, 1, 10, 3, 8, 6, 5}; /* keywords by rank: 4 1 6 3 9 8 0 7 2 5 */

std::vector<double> keys_of_query(query_t* q)
{
    std::vector<double> v;
    // The walk starts after k_head, which is a list header and not a keyword. List order is kept
    // because the replay tests compare it.
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next)
        v.push_back(k->key);
    return v;
}

void release_batch(query_t** qs, int n)
{
    // The queries go first, since the array holding their pointers is a separate block that is
    // freed last.
    for (int i = 0; i < n; i++)
        release_query(qs[i]);
    free(qs);
}

// The two sides differ in position and width, so swapped or shared coordinate ranges would show up
// in the checks.
range SPACE[2] = {{-5.0f, 15.0f}, {100.0f, 300.0f}};

TEST(QueryGen, BandOfFrequencyRanks)
{
    data_t* d = freq_dataset(FREQ);
    struct band_case {
        int low, high;
        std::set<double> band;
    } cases[] = {
        {10, 40, {8, 0, 7, 2}},    /* ranks 5..8 */
        {0, 0, {5}},               /* the most frequent keyword */
        {100, 100, {4}},           /* the least frequent keyword */
        {0, 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
        // Asking for as many keywords as the band holds forces every query to contain the whole
        // band, so the result does not depend on the seed.
        int key_n = (int)c.band.size();
        query_t** qs = gen_query_set2(&test_mem, 20, key_n, SPACE, d, c.low, c.high);
        ASSERT_NE(qs, nullptr);
        for (int i = 0; i < 20; i++) {
            std::vector<double> keys = keys_of_query(qs[i]);
            EXPECT_EQ(std::set<double>(keys.begin(), keys.end()), c.band);
            // The set comparison above would hide a repeated keyword; the list length exposes it.
            EXPECT_EQ((int)keys.size(), key_n);
            EXPECT_EQ(qs[i]->psi_v->key_n, key_n);
            for (int j = 0; j < 2; j++) {
                EXPECT_GE(qs[i]->loc_v->coord[j], SPACE[j].min);
                EXPECT_LE(qs[i]->loc_v->coord[j], SPACE[j].max);
            }
        }
        release_batch(qs, 20);
    }
    release_data(d);
}

/* One rank at a time, ties by ascending id, whether the frequencies stay
 * near the keyword count or one keyword is held by far more objects. */
TEST(QueryGen, RanksOfTiedAndOutlyingFrequencies)
{
    for (int common : {30, 1500}) {
        SCOPED_TRACE(testing::Message() << "keyword 1 held " << common << " times");
        data_t* d = freq_dataset({3, common, 3, 2, 3});
        /* ranks: 3, then 0 2 4 (three each, by id), then 1 */
        const struct {
            // With five keywords each rank covers a fifth. Window 79..79 gives the bound 0.21,
            // which 1/5 misses and 2/5 reaches, so rank 1 (keyword 0) is chosen; 59 and 39 land on
            // ranks 2 and 3 in the same way.
            int low, high;
            double key;
        } cases[] = {{100, 100, 3}, {79, 79, 0}, {59, 59, 2}, {39, 39, 4}, {0, 0, 1}};
        for (const auto& c : cases) {
            query_t** qs = gen_query_set2(&test_mem, 3, 1, SPACE, d, c.low, c.high);
            ASSERT_NE(qs, nullptr);
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(keys_of_query(qs[i]), std::vector<double>{c.key}) << c.low << ".." << c.high;
            release_batch(qs, 3);
        }
        release_data(d);
    }
}

/* The batch replayed with plain rand() calls: per query the keyword offsets
 * (repeats drawn again), listed newest first, then one draw per coordinate. */
TEST(QueryGen, DrawOrderMatchesHandWrittenSequence)
{
    data_t* d = freq_dataset(FREQ);
    const double band[4] = {8, 0, 7, 2}; /* ranks 5..8 of FREQ */
    const int n = 30, key_n = 3;
    srand(4242);
    query_t** qs = gen_query_set2(&test_mem, n, key_n, SPACE, d, 10, 40);
    ASSERT_NE(qs, nullptr);
    // Taken before reseeding, this value marks where the generator stood after the batch; the
    // replay must arrive at the same place.
    int next_after = rand();

    srand(4242);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        std::vector<int> offs;
        while ((int)offs.size() < key_n) {
            // A repeated offset still uses up a rand() value, so the number of draws per query
            // varies and the replay has to reject repeats in the same manner.
            int r = rand() % 4;
            if (std::find(offs.begin(), offs.end(), r) == offs.end())
                offs.push_back(r);
        }
        std::vector<double> want;
        // Each keyword is put in front of the earlier ones, so the list is the draws reversed:
        // offsets 2, 0, 3 pick 7, 8, 2 and read back as 2, 8, 7.
        for (int k = key_n - 1; k >= 0; k--)
            want.push_back(band[offs[k]]);
        EXPECT_EQ(keys_of_query(qs[i]), want);
        for (int j = 0; j < 2; j++) {
            // The divisor is 2^31. The largest draws round up to it as floats, making r exactly 1,
            // which is why the upper end of a range can be reached.
            float r = (float)rand() / 2147483648.0f;
            EXPECT_EQ(qs[i]->loc_v->coord[j], (SPACE[j].max - SPACE[j].min) * r + SPACE[j].min);
        }
    }
    EXPECT_EQ(rand(), next_after);
    release_batch(qs, n);
    release_data(d);
}

TEST(QueryGen, SameSeedSameBatchAndSingleKeywordBandDrawsNoKeyword)
{
    /* Keywords 3 and 7 share the top frequency; the stable sort puts 7 last. */
    data_t* d = freq_dataset({1, 2, 1, 5, 1, 1, 1, 5});
    srand(99);
    query_t** a = gen_query_set2(&test_mem, 10, 1, SPACE, d, 0, 0);
    int after_a = rand();
    srand(99);
    // Ten queries with two coordinates each take 20 draws; one extra draw for a keyword would
    // shift the value compared next.
    for (int i = 0; i < 10 * 2; i++)
        rand();
    EXPECT_EQ(rand(), after_a) << "only the coordinates draw";
    srand(99);
    query_t** b = gen_query_set2(&test_mem, 10, 1, SPACE, d, 0, 0);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(keys_of_query(a[i]), std::vector<double>{7});
        EXPECT_EQ(keys_of_query(a[i]), keys_of_query(b[i]));
        EXPECT_EQ(a[i]->loc_v->coord[0], b[i]->loc_v->coord[0]);
        EXPECT_EQ(a[i]->loc_v->coord[1], b[i]->loc_v->coord[1]);
    }
    release_batch(a, 10);
    release_batch(b, 10);
    release_data(d);
}

TEST(QueryGen, CountsAndMemory)
{
    data_t* d = freq_dataset(FREQ);
    key_freq_t f;
    count_key_freq(d, &f);
    ASSERT_EQ(f.pairs.size(), FREQ.size());
    for (int k = 0; k < (int)FREQ.size(); k++) {
        // Pairs come out in ascending key order, which the stable sort relies on to break
        // frequency ties by id.
        EXPECT_EQ(f.pairs[k].key, k);
        EXPECT_EQ(f.pairs[k].freq, FREQ[k]);
    }
    EXPECT_EQ(key_freq_max_key(&f), 9);
    // p and q differ in key but not in frequency, and must compare equal: the comparison ignores
    // the key and leaves ties to the sort's stability.
    key_freq_pair_t p{1, 5}, q{2, 5}, r{3, 6};
    EXPECT_EQ(compare_key_freq(&p, &q), 0);
    EXPECT_EQ(compare_key_freq(&r, &p), 1);
    EXPECT_EQ(compare_key_freq(&p, &r), -1);

    // The counters are cleared so that the totals below belong to this batch alone. It asks for
    // zero keywords, so the charge is the same 40 per query, 280 for seven.
    reset_test_counters();
    query_t** qs = gen_query_set2(&test_mem, 7, 0, SPACE, d, 0, 100);
    EXPECT_EQ(test_mem.v, 7 * 40.0f);
    EXPECT_EQ(test_mem.peak, 0.0f) << "keyword sets do not raise the peak";
    EXPECT_EQ(qs[0]->psi_v->key_n, 0);
    release_batch(qs, 7);
    release_data(d);

    data_t* none = make_data({{1, 1, {}}, {2, 2, {}}});
    // f still holds the ten pairs counted earlier, so this also checks that a new count replaces
    // the old contents.
    count_key_freq(none, &f);
    EXPECT_TRUE(f.pairs.empty());
    EXPECT_EQ(key_freq_max_key(&f), 0);
    release_data(none);
}

TEST(QueryGen, RejectedWindowsAndMissingKeywords)
{
    data_t* d = freq_dataset(FREQ);
    EXPECT_EQ(gen_query_set2(&test_mem, 3, 1, SPACE, d, 60, 40), nullptr);
    EXPECT_EQ(gen_query_set2(&test_mem, 3, 1, SPACE, d, -1, 40), nullptr);
    EXPECT_EQ(gen_query_set2(&test_mem, 3, 1, SPACE, d, 0, 101), nullptr);

    data_t* none = make_data({{1, 1, {}}});
    testing::internal::CaptureStdout();
    // A dataset without keywords is refused even when the queries ask for none, because no window
    // can be formed.
    EXPECT_EQ(gen_query_set2(&test_mem, 3, 0, SPACE, none, 0, 100), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Gen_query2 bug.\n"), std::string::npos);
    release_data(none);

    /* Too few keywords in all, or in the window: the batch is refused with
     * the reason on standard output. */
    struct {
        int key_n, low, high;
        // FREQ has 10 keywords, so 11 fail in all; 10..40 covers the 4 ranks 5..8, so 5 fail only
        // within the window.
        const char* why;
    } few[] = {{11, 0, 100, "Insufficient keywords!\n"}, {5, 10, 40, "Insufficient valid keywords!\n"}};
    for (auto& c : few) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(gen_query_set2(&test_mem, 3, c.key_n, SPACE, d, c.low, c.high), nullptr) << c.why;
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.why), std::string::npos) << c.why;
    }
    release_data(d);
}

} // namespace

/* Query batches on random datasets and windows against a plain rendering:
 * keywords ranked by (frequency, id), the window found by the two float
 * loops, then per query the offsets drawn with rand() (repeats drawn again,
 * each keyword put in front) and one rand_f per coordinate. */
namespace {

struct plain_query {
    std::vector<double> keys; /* in list order */
    float coord[2];
};

/* First and last rank of the band, or false when it would start past the end. */
bool plain_window(int k_num, int low, int high, int& sta, int& end)
{
    float p_low = (float)((100 - high) / 100.0);
    float p_high = (float)((100 - low) / 100.0);
    for (sta = 0; sta < k_num && p_low > (float)(sta + 1) / (float)k_num; sta++)
        ;
    // For percentiles within 0..100 this happens only when k_num is 0: p_low is at most 1, and the
    // last rank reaches 1.
    if (sta == k_num)
        return false;
    // Starting at sta keeps the band from being empty, so low == high still yields one rank.
    for (end = sta; end < k_num && p_high > (float)(end + 1) / (float)k_num; end++)
        ;
    return true;
}

std::vector<plain_query> plain_batch(data_t* d, const range* space, int n, int key_n, const std::vector<int>& band)
{
    std::vector<plain_query> out(n);
    int band_n = (int)band.size();
    for (auto& q : out) {
        std::vector<int> offs;
        // key_n must not exceed the band size, or this loop would never find enough distinct
        // offsets.
        while ((int)offs.size() < key_n) {
            // A band of one keyword takes no draw, although rand() % 1 would give the same offset;
            // drawing here would shift every later value.
            int r = band_n == 1 ? 0 : rand() % band_n;
            if (std::find(offs.begin(), offs.end(), r) == offs.end())
                offs.push_back(r);
        }
        for (int k = key_n - 1; k >= 0; k--)
            q.keys.push_back((double)band[offs[k]]);
        for (int j = 0; j < d->dim; j++) {
            float r = (float)rand() / 2147483648.0f;
            q.coord[j] = space[j].min > space[j].max ? 0.0f : (space[j].max - space[j].min) * r + space[j].min;
        }
    }
    return out;
}

TEST(QueryGen, RandomDatasetsAndWindowsMatchPlainRendering)
{
    // The test's own choices come from a separate generator, so they leave the rand() sequence
    // under comparison untouched.
    std::mt19937 gen(2024);
    const range space[2] = {{-3.5f, 812.25f}, {40.0f, 40.0f}}; /* the second side is a single value */
    int checked = 0;
    for (int round = 0; round < 200; round++) {
        /* Few objects and a skewed vocabulary: many equal frequencies. */
        int n_obj = 1 + (int)(gen() % 40);
        int vocab = 1 + (int)(gen() % 25);
        std::vector<point_rec> pts(n_obj);
        for (auto& p : pts) {
            p.x = p.y = 0;
            int kn = (int)(gen() % 4);
            // The first term is zero about two times in three, so keys pile up on 0, vocab and 2 *
            // vocab. With vocab 10 the keys span 0..29 and crowd on 0, 10 and 20.
            for (int k = 0; k < kn; k++)
                p.keys.push_back((double)(gen() % vocab * (gen() % 3 == 0 ? 1 : 0) + gen() % 3 * vocab));
        }
        data_t* d = make_data(pts);

        std::map<int, int> freq;
        for (const auto& p : pts)
            for (double k : p.keys)
                freq[(int)k]++;
        std::vector<std::pair<int, int>> ranked; /* (freq, key) */
        for (const auto& kv : freq)
            ranked.push_back({kv.second, kv.first});
        // Pairs sort by frequency and then by key, which gives the expected tie order without
        // needing a stable sort.
        std::sort(ranked.begin(), ranked.end());

        int low = (int)(gen() % 101), high = (int)(gen() % 101);
        // A window with low above high would be refused, so the bounds are put in order.
        if (low > high)
            std::swap(low, high);
        int sta, end;
        if (!plain_window((int)ranked.size(), low, high, sta, end)) {
            release_data(d);
            continue;
        }
        std::vector<int> band;
        for (int r = sta; r <= end; r++)
            band.push_back(ranked[r].second);
        // Between 0 and 4 keywords, capped by the band size, so the request can be met and the
        // draw loops end.
        int key_n = (int)(gen() % (std::min<size_t>(band.size(), 4) + 1));
        int n = 1 + (int)(gen() % 6);
        SCOPED_TRACE("round " + std::to_string(round) + ": low " + std::to_string(low) + ", high " +
                     std::to_string(high) + ", key_n " + std::to_string(key_n));

        unsigned seed = gen();
        srand(seed);
        testing::internal::CaptureStdout();
        query_t** qs = gen_query_set2(&test_mem, n, key_n, (range*)space, d, low, high);
        // The captured text is dropped; ending the capture before the assertion keeps an early
        // return from leaving it open.
        testing::internal::GetCapturedStdout();
        ASSERT_NE(qs, nullptr);
        int after = rand();
        srand(seed);
        std::vector<plain_query> want = plain_batch(d, space, n, key_n, band);
        EXPECT_EQ(rand(), after) << "the same number of draws";
        for (int i = 0; i < n; i++) {
            std::vector<double> got;
            for (k_node_t* k = qs[i]->psi_v->k_head->next; k != NULL; k = k->next)
                got.push_back(k->key);
            EXPECT_EQ(got, want[i].keys) << "query " << i;
            EXPECT_EQ(qs[i]->psi_v->key_n, key_n);
            for (int j = 0; j < 2; j++)
                EXPECT_EQ(qs[i]->loc_v->coord[j], want[i].coord[j]) << "query " << i << " coordinate " << j;
            release_query(qs[i]);
        }
        free(qs);
        release_data(d);
        checked++;
    }
    // Rounds whose objects drew no keywords are skipped, so this guards against the test passing
    // with few comparisons made.
    EXPECT_GT(checked, 150);
}

} // namespace
