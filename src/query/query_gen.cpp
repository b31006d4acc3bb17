/*
 * Query generation: rank the keywords by frequency (stable, so equal
 * frequencies keep ascending keyword order), cut the percentile band, and per
 * query draw distinct band offsets, then one coordinate per dimension.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "alloc.h"
#include "dataset.h"
#include "query_gen.h"
#include "rand_util.h"
#include "records.h"

// Looks at the frequency alone and returns 0 on a tie, so the order of equal frequencies is left
// to the stable sort that calls it.
int compare_key_freq(const void* a, const void* b)
{
    const key_freq_pair_t* p = (const key_freq_pair_t*)a;
    const key_freq_pair_t* q = (const key_freq_pair_t*)b;
    if (p->freq > q->freq)
        return 1;
    if (p->freq < q->freq)
        return -1;
    return 0;
}

// Percentiles count down from the most frequent keyword while ranks count up from the least
// frequent, hence the 100 - high and 100 - low. With k_num 4, low 25 and high 50, the fractions
// are 0.5 and 0.75: the start stops at rank 1 (2/4) and the end at rank 2 (3/4). On false,
// valid_k_end stays unwritten.
bool get_key_window(int k_num, int low, int high, int& valid_k_sta, int& valid_k_end)
{
    float p_low = (float)((100 - high) / 100.0);
    float p_high = (float)((100 - low) / 100.0);
    valid_k_sta = 0;
    while (p_low > (float)(valid_k_sta + 1) / (float)k_num && valid_k_sta < k_num)
        valid_k_sta++;
    if (valid_k_sta == k_num)
        return false;
    // Starting from the band's first rank keeps at least one keyword in the band, even when low
    // equals high.
    valid_k_end = valid_k_sta;
    while (p_high > (float)(valid_k_end + 1) / (float)k_num && valid_k_end < k_num)
        valid_k_end++;
    return true;
}

/* Frequencies up to this far above the keyword count are ranked by
 * counting, in a table of one slot per frequency; higher ones by merging. */
static const long RANK_TABLE_SLACK = 1024;

/* The keywords of f, least frequent first; equal frequencies keep
 * ascending keyword order. */
static key_freq_pair_t* rank_keywords(const key_freq_t* f)
{
    size_t k_num = f->pairs.size();
    key_freq_pair_t* pairs = (key_freq_pair_t*)alloc_zeroed(k_num > 0 ? k_num : 1, sizeof(key_freq_pair_t));
    int max_freq = 0;
    for (const key_freq_pair_t& p : f->pairs)
        max_freq = std::max(max_freq, p.freq);
    if (max_freq <= 4L * (long)k_num + RANK_TABLE_SLACK) {
        /* slot[f]: the rank of the next keyword of frequency f */
        std::vector<int> slot((size_t)max_freq + 1, 0);
        for (const key_freq_pair_t& p : f->pairs)
            slot[(size_t)p.freq]++;
        int rank = 0;
        for (int& s : slot) {
            int n = s;
            s = rank;
            rank += n;
        }
        for (const key_freq_pair_t& p : f->pairs)
            pairs[slot[(size_t)p.freq]++] = p;
        return pairs;
    }
    std::copy(f->pairs.begin(), f->pairs.end(), pairs);
    std::stable_sort(pairs, pairs + k_num, [](const key_freq_pair_t& a, const key_freq_pair_t& b) {
        return compare_key_freq(&a, &b) < 0;
    });
    return pairs;
}

/* Keywords first (distinct offsets, rejected repeats drawn again, each added
 * at the front), then one coordinate per dimension. */
static query_t* draw_query(mem_count_t* mem, int key_n, range* MBR, data_t* data_v, key_freq_pair_t* band, int valid_k_num,
                           int* rand_v)
{
    query_t* q = alloc_query();
    q->psi_v = alloc_psi(mem);
    for (int k = 0; k < key_n; k++) {
        int rand_tmp = rand_i(0, valid_k_num - 1);
        while (is_old(rand_v, k, rand_tmp))
            rand_tmp = rand_i(0, valid_k_num - 1);
        rand_v[k] = rand_tmp;
        add_psi_entry(q->psi_v, (double)band[rand_tmp].key);
    }
    q->loc_v = alloc_loc(data_v->dim);
    for (int j = 0; j < data_v->dim; j++)
        q->loc_v->coord[j] = rand_f(MBR[j].min, MBR[j].max);
    return q;
}

/* A query is its pointer in the batch and, each in a chunk of at least
 * MALLOC_CHUNK bytes, its record, its keyword set and the set's head and
 * entries, its location and the location's coordinates. */
static const double MALLOC_CHUNK = 32;

double query_batch_bytes(int query_n, int key_n, int dim)
{
    double coords = (double)dim * sizeof(float) + 16;
    double per_query = sizeof(query_t*) + 3 * MALLOC_CHUNK + (key_n + 1.0) * MALLOC_CHUNK +
                       (coords > MALLOC_CHUNK ? coords : MALLOC_CHUNK);
    return (double)query_n * per_query;
}

query_t** gen_query_set2(mem_count_t* mem, int query_n, int key_n, range* MBR, data_t* data_v, int low, int high)
{
    key_freq_t f;
    count_key_freq(data_v, &f);
    return gen_query_set_counted(mem, query_n, key_n, MBR, data_v, &f, low, high);
}

query_t** gen_query_set_counted(mem_count_t* mem, int query_n, int key_n, range* MBR, data_t* data_v, const key_freq_t* f, int low,
                                int high)
{
    if (low > high || low < 0 || low > 100 || high < 0 || high > 100)
        return NULL;
    printf("Maximum key id: %i\n", key_freq_max_key(f));
    puts("Collected keyword freq");
    int k_num = (int)f->pairs.size();
    if (k_num < key_n) {
        puts("Insufficient keywords!");
        return NULL;
    }
    puts("Sufficient keywords!");
    key_freq_pair_t* pairs = rank_keywords(f);
    puts("k_num consistency!");

    int valid_k_sta, valid_k_end;
    if (!get_key_window(k_num, low, high, valid_k_sta, valid_k_end)) {
        puts("Gen_query2 bug.");
        free(pairs);
        return NULL;
    }
    int valid_k_num = valid_k_end - valid_k_sta + 1;
    if (valid_k_num < key_n) {
        puts("Insufficient valid keywords!");
        free(pairs);
        return NULL;
    }
    query_t** q_set = (query_t**)alloc_zeroed(query_n > 0 ? (size_t)query_n : 1, sizeof(query_t*));
    puts("Gen_query2 no bug.");
    int* rand_v = (int*)alloc_zeroed(key_n > 0 ? (size_t)key_n : 1, sizeof(int));
    for (int i = 0; i < query_n; i++)
        q_set[i] = draw_query(mem, key_n, MBR, data_v, pairs + valid_k_sta, valid_k_num, rand_v);
    free(rand_v);
    free(pairs);
    return q_set;
}
