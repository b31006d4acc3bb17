/* The narrowed range query against range_query followed by the two
 * filters: the same entries in the same order, the same counter and peak,
 * on clustered grid data with co-located objects and a keyword held by
 * nearly every object; disks through objects, around objects, missing the
 * data and covering it; filter disks nested, disjoint and equal. */
#include <gtest/gtest.h>

#include <random>

#include "irtree.h"
#include "lent_masks.h"
#include "range_kept.h"
#include "range_query.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

struct counters {
    double now, peak;
};

counters read_counters() { return counters{test_mem.v, test_mem.peak}; }

/* Runs make() from the same counters and returns its set's objects and the counters after. */
template <typename F>
std::vector<obj_t*> run_from(counters start, F make, counters& after)
{
    test_mem.v = start.now;
    test_mem.peak = start.peak;
    obj_set_t* s = make();
    after = read_counters();
    std::vector<obj_t*> v = ref_set_of(s);
    release_obj_set(s);
    return v;
}

void expect_same_as_filtered_range(disk_t* d, query_t* q, disk_t* k1, disk_t* k2, counters start)
{
    lent_masks lent(q, &test_tree); /* without masks the narrowed query is the filtered one */
    counters a, b;
    std::vector<obj_t*> want = run_from(start, [&] {
        obj_set_t* s = range_query(&test_mem, &test_tree, d, q);
        obj_filter_range(s, k1);
        obj_filter_range(s, k2);
        return s;
    }, a);
    std::vector<obj_t*> got = run_from(start, [&] { return range_query_kept(&test_mem, &test_tree, d, q, k1, k2); }, b);
    ASSERT_EQ(got, want);
    ASSERT_EQ(b.now, a.now);
    ASSERT_EQ(b.peak, a.peak);
}

TEST(RangeKept, SameEntriesOrderAndCountersAsRangeQueryAndFilters)
{
    ref_gen_t g = ref_gen_default();
    g.obj_n = 1500;
    g.grid = 30; /* many co-located objects and equal distances */
    g.vocab = 6;
    data_t* d = ref_random_data(&test_mem, 5, g);
    ref_build_tree(&test_mem, &test_tree, d);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> pick(0, d->obj_n - 1);
    std::uniform_real_distribution<double> radius(0.0, 12.0);
    /* Peak above the counter, and a large counter. */
    const counters starts[] = {{0, 0}, {1000, 50000}, {100000000.0, 100000000.0}};
    for (int t = 0; t < 150; t++) {
        float qc[2] = {(float)(t % 31), (float)(t % 29)};
        query_t* q = ref_make_query(2, qc, t % 3 == 0 ? std::vector<double>{1, 2} : std::vector<double>{(double)(t % 6 + 1)});
        obj_t* a = &d->obj_v[pick(rng)];
        obj_t* b = &d->obj_v[pick(rng)];
        double r = t % 10 == 0 ? ref_dist_obj(a, b, 2) : radius(rng); /* circles through objects */
        disk_t* around_q = ref_make_disk(2, qc, t % 7 == 0 ? 1000.0 : r);
        float pa[2] = {a->MBR[0].min, a->MBR[1].min}, pb[2] = {b->MBR[0].min, b->MBR[1].min};
        float far[2] = {500, 500};
        disk_t* disk_a = ref_make_disk(2, pa, r);
        disk_t* disk_b = ref_make_disk(2, pb, t % 5 == 0 ? r / 2 : r);
        disk_t* missing = ref_make_disk(2, far, 3);
        const counters& start = starts[t % 3];
        expect_same_as_filtered_range(around_q, q, disk_a, disk_b, start);
        expect_same_as_filtered_range(disk_a, q, around_q, disk_b, start);
        expect_same_as_filtered_range(disk_a, q, disk_a, disk_a, start);
        expect_same_as_filtered_range(missing, q, around_q, disk_b, start);
        expect_same_as_filtered_range(around_q, q, missing, disk_a, start);
        for (disk_t* x : {around_q, disk_a, disk_b, missing})
            ref_release_disk(x);
        ref_release_query(q);
        if (::testing::Test::HasFatalFailure())
            break;
    }
    test_mem.v = test_mem.peak = 0;
    ref_release_tree(&test_tree);
    release_data(d);
}

} // namespace
