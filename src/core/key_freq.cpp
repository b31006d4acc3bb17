/*
 * Counting keyword entries per keyword and finding a keyword's count.  The
 * table of small ids is at most 4 bytes per entry and 64 MB; larger ids
 * cost 8 bytes per entry while they are sorted.
 */
#include <algorithm>

#include "key_freq.h"

static const size_t KEY_TABLE_MAX = (size_t)1 << 24; /* ids of the table at most */
static const size_t KEY_TABLE_SLACK = 1024;          /* ids beyond the entry bound the table still takes */
static const int RADIX_BITS = 11;                    /* three passes sort 31-bit ids */

void key_counter_init(key_counter_t* c, size_t entries_bound)
{
    c->table.clear();
    c->large.clear();
    c->table_limit = std::min(KEY_TABLE_MAX, entries_bound + KEY_TABLE_SLACK);
}

/* Least significant digit first: each pass is stable, so after the last
 * the ids are in ascending order.  Fewer ids than a pass has buckets are
 * sorted by comparison instead: the same ascending ids, without filling
 * the buckets' counts for each pass. */
static void radix_sort(std::vector<uint32_t>& v)
{
    const size_t buckets = (size_t)1 << RADIX_BITS;
    if (v.size() < buckets) {
        std::sort(v.begin(), v.end());
        return;
    }
    std::vector<uint32_t> out(v.size());
    for (int shift = 0; shift < 32; shift += RADIX_BITS) {
        std::vector<size_t> start(buckets + 1, 0);
        for (uint32_t x : v)
            start[((x >> shift) & (buckets - 1)) + 1]++;
        for (size_t b = 1; b <= buckets; b++)
            start[b] += start[b - 1];
        for (uint32_t x : v)
            out[start[(x >> shift) & (buckets - 1)]++] = x;
        v.swap(out);
    }
}

static size_t distinct_sorted(const std::vector<uint32_t>& v)
{
    size_t n = 0;
    for (size_t i = 0; i < v.size(); i++)
        n += i == 0 || v[i] != v[i - 1];
    return n;
}

/* The table's ids come first: every large id is at least table_limit. */
void key_counter_finish(key_counter_t* c, key_freq_t* f)
{
    radix_sort(c->large);
    size_t n = distinct_sorted(c->large);
    for (int count : c->table)
        n += count != 0;
    f->pairs.clear();
    f->pairs.reserve(n);
    for (size_t key = 0; key < c->table.size(); key++)
        if (c->table[key] != 0)
            f->pairs.push_back({(int)key, c->table[key]});
    for (size_t i = 0; i < c->large.size(); i++) {
        if (i > 0 && c->large[i] == c->large[i - 1])
            f->pairs.back().freq++;
        else
            f->pairs.push_back({(int)c->large[i], 1});
    }
    std::vector<int>().swap(c->table);
    std::vector<uint32_t>().swap(c->large);
}

void count_key_freq(const data_t* data_v, key_freq_t* f)
{
    size_t entries = 0;
    for (int i = 0; i < data_v->obj_n; i++)
        for (const k_node_t* k = data_v->obj_v[i].k_head->next; k != NULL; k = k->next)
            entries++;
    key_counter_t c;
    key_counter_init(&c, entries);
    for (int i = 0; i < data_v->obj_n; i++)
        for (const k_node_t* k = data_v->obj_v[i].k_head->next; k != NULL; k = k->next)
            key_counter_add(&c, (uint32_t)k->key);
    key_counter_finish(&c, f);
}

const key_freq_pair_t* key_freq_find(const key_freq_t* f, double key)
{
    auto it = std::lower_bound(f->pairs.begin(), f->pairs.end(), key,
                               [](const key_freq_pair_t& p, double k) { return (double)p.key < k; });
    if (it == f->pairs.end() || (double)it->key != key)
        return NULL;
    return &*it;
}

int key_freq_max_key(const key_freq_t* f) { return f->pairs.empty() ? 0 : f->pairs.back().key; }
