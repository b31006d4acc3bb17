/* Query batches on random datasets and windows against a plain rendering:
 * keywords ranked by (frequency, id), the window found by the two float
 * loops, then per query the offsets drawn with rand() (repeats drawn again,
 * each keyword put in front) and one rand_f per coordinate. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "irtree_fixture.h"
#include "query_gen.h"
#include "records.h"

namespace {

// Checks gen_query_set2 by recomputing its batches in plain vectors. For each random dataset the
// test ranks the keywords, lets plain_window pick a band of ranks and plain_batch draw queries
// from that band. Both sides consume the one global rand() stream, so the test seeds it alike
// before each and compares the next value afterwards. A draw added, dropped or moved on either
// side shifts everything that follows it.
struct plain_query {
    std::vector<double> keys; /* in list order */
    float coord[2];
};

/* First and last rank of the band, or false when it would start past the end. */
bool plain_window(int k_num, int low, int high, int& sta, int& end)
{
    // The percentages count down from the most frequent keyword, while ranks ascend by frequency,
    // hence the 100 - x. With k_num 4, low 25 and high 50 the bounds are 0.5 and 0.75, which gives
    // sta 1 and end 2. Neither bound exceeds 1, so end stays below k_num, and sta reaches k_num
    // only when there are no keywords.
    float p_low = (float)((100 - high) / 100.0);
    float p_high = (float)((100 - low) / 100.0);
    for (sta = 0; sta < k_num && p_low > (float)(sta + 1) / (float)k_num; sta++)
        ;
    if (sta == k_num)
        return false;
    for (end = sta; end < k_num && p_high > (float)(end + 1) / (float)k_num; end++)
        ;
    return true;
}

// Needs key_n <= band.size(), or the search for distinct offsets never ends, and d->dim <= 2, the
// size of coord.
std::vector<plain_query> plain_batch(data_t* d, const range* space, int n, int key_n, const std::vector<int>& band)
{
    std::vector<plain_query> out(n);
    int band_n = (int)band.size();
    for (auto& q : out) {
        std::vector<int> offs;
        while ((int)offs.size() < key_n) {
            // A band of one keyword takes offset 0 without consuming a rand() value.
            int r = band_n == 1 ? 0 : rand() % band_n;
            if (std::find(offs.begin(), offs.end(), r) == offs.end())
                offs.push_back(r);
        }
        // Walking backwards gives the order that putting each keyword in front produces: offsets
        // 2, 0 list band[0] before band[2].
        for (int k = key_n - 1; k >= 0; k--)
            q.keys.push_back((double)band[offs[k]]);
        for (int j = 0; j < d->dim; j++) {
            // Drawn even when the side is a single value, so the stream advances once per
            // coordinate.
            float r = (float)rand() / 2147483648.0f;
            q.coord[j] = space[j].min > space[j].max ? 0.0f : (space[j].max - space[j].min) * r + space[j].min;
        }
    }
    return out;
}

TEST(ReviewQueryGen, RandomDatasetsAndWindowsMatchPlainRendering)
{
    std::mt19937 gen(2024);
    const range space[2] = {{-3.5f, 812.25f}, {40.0f, 40.0f}}; /* the second side is a single value */
    int checked = 0;
    for (int round = 0; round < 200; round++) {
        /* Few objects and a skewed vocabulary: many equal frequencies. */
        int n_obj = 1 + (int)(gen() % 40);
        int vocab = 1 + (int)(gen() % 25);
        std::vector<point_spec> pts(n_obj);
        for (auto& p : pts) {
            p.x = p.y = 0;
            int kn = (int)(gen() % 4);
            // About two draws in three lose the first term and give 0, vocab or 2 * vocab; the
            // rest spread over 0 to 3 * vocab - 1. That piles up frequent keys beside many rare
            // ones.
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
        std::sort(ranked.begin(), ranked.end());

        int low = (int)(gen() % 101), high = (int)(gen() % 101);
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
        // Ranges from 0 to the smaller of 4 and the band size, which keeps plain_batch's loop
        // finite.
        int key_n = (int)(gen() % (std::min<size_t>(band.size(), 4) + 1));
        int n = 1 + (int)(gen() % 6);
        SCOPED_TRACE("round " + std::to_string(round) + ": low " + std::to_string(low) + ", high " +
                     std::to_string(high) + ", key_n " + std::to_string(key_n));

        unsigned seed = gen();
        srand(seed);
        testing::internal::CaptureStdout();
        query_t** qs = gen_query_set2(n, key_n, (range*)space, d, low, high);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(qs, nullptr);
        // Taken before reseeding: it marks where the generator left the stream.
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
    // Rounds without any keyword are skipped, so this makes sure that enough rounds really
    // compared something.
    EXPECT_GT(checked, 150);
}

} // namespace
