/*
 * Sorted, two-disk and dominance-filtered retrieval against brute-force
 * filters over the whole dataset, on random data with many equal distances,
 * plus the distance heap and the removal of one given object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "b_heap.h"
#include "geometry.h"
#include "range_query.h"
#include "records.h"
#include "test_tree.h"
#include "unified_fixture.h"
#include "unified_retrieval.h"

namespace {

std::vector<double> query_keys_of(obj_t* o, const query_t* q)
{
    std::vector<double> held;
    for (double k : ref_query_keys(q))
        if (ref_has_key(o, k))
            held.push_back(k);
    return held;
}

bool holds_all(const std::vector<double>& big, const std::vector<double>& small)
{
    for (double k : small)
        if (std::find(big.begin(), big.end(), k) == big.end())
            return false;
    return true;
}

std::vector<obj_t*> intersect(const std::vector<obj_t*>& a, const std::vector<obj_t*>& b)
{
    std::vector<obj_t*> out;
    for (obj_t* o : a)
        if (std::find(b.begin(), b.end(), o) != b.end())
            out.push_back(o);
    return out;
}

/* The dominance-filtered result of candidates `cands` must be:
 * - a subset of the strictly undominated candidates (no other candidate is
 *   strictly nearer and holds all of its query keywords);
 * - missing an undominated candidate only for a kept member at the same
 *   distance that holds all of its query keywords;
 * - free of two members at equal distance with the same query keywords. */
void expect_dominance_result(const std::vector<obj_t*>& result, const std::vector<obj_t*>& cands,
                             const query_t* q)
{
    ASSERT_TRUE(ref_distinct(result));
    size_t n = cands.size();
    std::vector<std::vector<double>> keys(n);
    std::vector<double> dq(n);
    std::vector<bool> kept(n, false);
    for (size_t i = 0; i < n; i++) {
        keys[i] = query_keys_of(cands[i], q);
        dq[i] = ref_dist_obj_loc(cands[i], q->loc_v);
    }
    for (obj_t* o : result) {
        auto it = std::find(cands.begin(), cands.end(), o);
        ASSERT_NE(it, cands.end()) << "kept object " << o->id << " is not a candidate";
        kept[it - cands.begin()] = true;
    }
    for (size_t a = 0; a < n; a++) {
        bool dominated = false, replaced = false;
        for (size_t b = 0; b < n && !dominated; b++) {
            if (b == a || !holds_all(keys[b], keys[a]))
                continue;
            dominated = dq[b] < dq[a];
            replaced = replaced || (kept[b] && dq[b] == dq[a]);
            if (kept[a] && kept[b] && dq[b] == dq[a]) {
                EXPECT_NE(keys[a], keys[b])
                    << "objects " << cands[a]->id << " and " << cands[b]->id << " both kept";
            }
        }
        if (dominated) {
            EXPECT_FALSE(kept[a]) << "kept object " << cands[a]->id << " is dominated";
        } else if (!kept[a]) {
            EXPECT_TRUE(replaced) << "undominated object " << cands[a]->id << " lost";
        }
    }
}

/* A random disk, now and then with its boundary exactly on an object. */
disk_t* random_disk(std::mt19937& rng, const data_t* data, float extent)
{
    float c[2] = {std::uniform_real_distribution<float>(0, extent)(rng),
                  std::uniform_real_distribution<float>(0, extent)(rng)};
    if (rng() % 3 == 0)
        c[0] = std::floor(c[0]), c[1] = std::floor(c[1]);
    double r = std::uniform_real_distribution<double>(0, extent * 0.7)(rng);
    if (rng() % 2 == 0) {
        obj_t* o = &data->obj_v[rng() % data->obj_n];
        float oc[2] = {o->MBR[0].min, o->MBR[1].min};
        r = ref_dist(c, oc, 2);
    }
    return ref_make_disk(2, c, r);
}

struct retrieval_case {
    const char* why;
    ref_gen_t shape;
};

class RetrievalRandom : public ::testing::TestWithParam<retrieval_case> {};

TEST_P(RetrievalRandom, MatchesBruteForce)
{
    const ref_gen_t shape = GetParam().shape;
    const float extent = shape.grid > 0 ? shape.grid * shape.step : 100.0f;
    for (unsigned seed = 1; seed <= 8; seed++) {
        unified_world w;
        build_world(w, ref_random_data(&test_mem, seed, shape));
        std::mt19937 rng(seed * 7919);
        for (int t = 0; t < 25; t++) {
            query_t* q = ref_random_query(seed * 1000 + t, w.data, shape, 1 + t % 4);
            disk_t* d1 = random_disk(rng, w.data, extent);
            disk_t* d2 = random_disk(rng, w.data, extent);
            std::vector<obj_t*> in1 = ref_range(w.data, d1, q);
            std::vector<obj_t*> in2 = ref_range(w.data, d2, q);
            std::vector<obj_t*> in12 = intersect(in1, in2);

            /* Sorted: the relevant objects of the disk, each carrying its
             * distance, stably sorted from the plain retrieval's discovery
             * order (the plain retrieval lists it reversed). */
            float lc[2] = {(float)(rng() % 10), (float)(rng() % 10)};
            query_t* at = ref_make_query(2, lc, {});
            obj_set_t* sorted = range_query_sorted_dist(&test_mem, &test_tree, d1, q, at->loc_v);
            obj_set_t* plain = range_query(&test_mem, &test_tree, d1, q);
            std::vector<obj_t*> expect = ref_set_of(plain);
            std::reverse(expect.begin(), expect.end());
            std::stable_sort(expect.begin(), expect.end(), [&](obj_t* a, obj_t* b) {
                return ref_dist_obj_loc(a, at->loc_v) < ref_dist_obj_loc(b, at->loc_v);
            });
            EXPECT_EQ(ref_set_of(sorted), expect);
            std::vector<obj_t*> got = ref_set_of(sorted);
            std::sort(got.begin(), got.end());
            std::vector<obj_t*> want = in1;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            for (obj_node_t* e = sorted->head->next; e != NULL; e = e->next)
                EXPECT_EQ(e->dist, ref_dist_obj_loc(e->obj_v, at->loc_v));
            release_obj_set(sorted);

            /* Two disks: the plain retrieval of the first disk restricted to
             * the second, in the same order. */
            obj_set_t* both = range_query(&test_mem, &test_tree, d1, d2, q);
            std::vector<obj_t*> plain_in2;
            for (obj_t* o : ref_set_of(plain))
                if (std::find(in2.begin(), in2.end(), o) != in2.end())
                    plain_in2.push_back(o);
            EXPECT_EQ(ref_set_of(both), plain_in2);
            got = ref_set_of(both);
            std::sort(got.begin(), got.end());
            want = in12;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            release_obj_set(both);
            release_obj_set(plain);

            obj_set_t* dom1 = range_query_dominant(&test_mem, &test_tree, d1, q);
            expect_dominance_result(ref_set_of(dom1), in1, q);
            release_obj_set(dom1);
            obj_set_t* dom2 = range_query_dominant(&test_mem, &test_tree, d1, d2, q);
            expect_dominance_result(ref_set_of(dom2), in12, q);
            release_obj_set(dom2);

            ref_release_query(at);
            ref_release_disk(d1);
            ref_release_disk(d2);
            ref_release_query(q);
        }
        release_world(w);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RetrievalRandom,
    ::testing::Values(
        retrieval_case{"coarse grid: shared locations, equal distances", small_shape(250, 6, 5, 3)},
        retrieval_case{"finer grid, more keywords per object", small_shape(300, 14, 8, 4)},
        retrieval_case{"uniform floats: distinct distances", small_shape(200, 0, 6, 3)},
        retrieval_case{"several leaves with few objects each", small_shape(90, 9, 4, 2)}));

/* Hand-placed objects, query at the origin with keywords 1 and 2. */
class RetrievalFixture : public ::testing::Test {
protected:
    unified_world w;
    query_t* q = NULL;
    void SetUp() override
    {
        const float coords[] = {
            3, 4,  /* 1: {1}    distance 5 */
            3, 4,  /* 2: {1}    same place and keywords as 1 */
            0, 5,  /* 3: {1,2}  distance 5, covers the query */
            6, 8,  /* 4: {1,2}  distance 10: dominated by 3 */
            0, 1,  /* 5: {2}    distance 1 */
            0, 0,  /* 6: {7}    at the query location, irrelevant */
            -5, 0, /* 7: {2}    distance 5 */
        };
        std::vector<std::vector<double>> keys = {{1}, {1}, {1, 2}, {1, 2}, {2}, {7}, {2}};
        build_world(w, ref_make_data(&test_mem, 7, 2, coords, keys));
        float at[2] = {0, 0};
        q = ref_make_query(2, at, {1, 2});
    }
    void TearDown() override
    {
        ref_release_query(q);
        release_world(w);
    }
    obj_t* obj(int id) { return &w.data->obj_v[id - 1]; }
};

TEST_F(RetrievalFixture, BoundaryIsInsideAndIrrelevantObjectsNeverComeBack)
{
    float at[2] = {0, 0};
    disk_t* d5 = ref_make_disk(2, at, 5.0);
    obj_set_t* sorted = range_query_sorted_dist(&test_mem, &test_tree, d5, q, q->loc_v);
    std::vector<obj_t*> got = ref_set_of(sorted);
    /* Objects 1, 2, 3 and 7 lie exactly on the circle; 6 holds no query keyword. */
    EXPECT_EQ(got.size(), 5u);
    EXPECT_EQ(got.front(), obj(5));
    EXPECT_EQ(std::find(got.begin(), got.end(), obj(6)), got.end());
    release_obj_set(sorted);
    ref_release_disk(d5);
}

TEST_F(RetrievalFixture, NothingFartherThanAnObjectHoldingEveryKeyword)
{
    float at[2] = {0, 0};
    disk_t* big = ref_make_disk(2, at, 100.0);
    obj_set_t* dom = range_query_dominant(&test_mem, &test_tree, big, q);
    std::vector<obj_t*> got = ref_set_of(dom);
    /* Object 3 holds both keywords at distance 5, so 4 (distance 10) is out. */
    EXPECT_NE(std::find(got.begin(), got.end(), obj(3)), got.end());
    for (obj_t* o : got)
        EXPECT_LE(ref_dist_obj_loc(o, q->loc_v), 5.0) << "object " << o->id;
    release_obj_set(dom);
    ref_release_disk(big);
}

TEST_F(RetrievalFixture, SameLocationSameKeywordsKeepsOnlyTheLaterOne)
{
    obj_set_t* s = alloc_obj_set(&test_mem);
    add_obj_set_entry_domanint(obj(1), s, q);
    add_obj_set_entry_domanint(obj(2), s, q);
    EXPECT_EQ(ref_set_of(s), std::vector<obj_t*>({obj(2)}));
    /* 3 holds everything 2 holds at the same distance: 2 goes. 4 is farther
     * and dominated by 3: not added.  5 is nearer but holds only keyword 2. */
    add_obj_set_entry_domanint(obj(3), s, q);
    add_obj_set_entry_domanint(obj(4), s, q);
    add_obj_set_entry_domanint(obj(5), s, q);
    EXPECT_EQ(ref_set_of(s), std::vector<obj_t*>({obj(5), obj(3)}));
    EXPECT_EQ(s->obj_n, 2);
    release_obj_set(s);
}

TEST_F(RetrievalFixture, ObjectDominance)
{
    struct {
        int a, b;
        bool dominated;
        const char* why;
    } cases[] = {
        {1, 3, true, "3 holds keyword 1 too"},
        {3, 1, false, "1 lacks keyword 2"},
        {1, 2, true, "same keywords"},
        {6, 5, true, "an object with no query keyword is dominated by any"},
        {5, 1, false, "disjoint keywords"},
    };
    for (auto& c : cases)
        EXPECT_EQ(isDominated(NULL, obj(c.a), obj(c.b), q->psi_v), c.dominated) << c.why;
}

TEST_F(RetrievalFixture, DistanceHeapKeepsObjectsWithinTheLimit)
{
    obj_set_t* s = alloc_obj_set(&test_mem);
    for (int id = 1; id <= 7; id++)
        add_obj_set_entry(obj(id), s);
    float at[2] = {0, 0};
    query_t* p = ref_make_query(2, at, {});
    struct {
        double dist_max;
        size_t expect_n;
    } cases[] = {{-1.0, 0}, {0.5, 1}, {5.0, 6}, {100.0, 7}};
    for (auto& c : cases) {
        b_heap_t* h = heap_sort_obj_set2(&test_mem, s, p->loc_v, c.dist_max);
        std::vector<double> keys;
        while (!b_h_is_empty(h)) {
            int top = b_h_get_top(h);
            double d = h->obj_arr[top].key;
            EXPECT_EQ(d, ref_dist_obj_loc(h->obj_arr[top].obj_v, p->loc_v));
            EXPECT_LE(d, c.dist_max);
            keys.push_back(d);
        }
        EXPECT_EQ(keys.size(), c.expect_n) << "dist_max " << c.dist_max;
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        release_b_heap(h);
    }
    ref_release_query(p);
    release_obj_set(s);
}

TEST_F(RetrievalFixture, RemoveOneGivenObject)
{
    obj_set_t* s = alloc_obj_set(&test_mem);
    for (int id : {3, 1, 2, 1}) /* list reads 1, 2, 1, 3 */
        add_obj_set_entry(obj(id), s);
    float before = test_mem.v;
    remove_obj_set_entry(s, obj(1));
    EXPECT_EQ(ref_set_of(s), std::vector<obj_t*>({obj(2), obj(1), obj(3)}));
    EXPECT_EQ(test_mem.v, before - 72);
    remove_obj_set_entry(s, obj(5));
    EXPECT_EQ(s->obj_n, 3);
    EXPECT_EQ(test_mem.v, before - 72);
    remove_obj_set_entry(s, obj(3));
    EXPECT_EQ(ref_set_of(s), std::vector<obj_t*>({obj(2), obj(1)}));
    release_obj_set(s);
}

/* The root's rectangle, computed for the walk, is not counted: a released
 * result leaves the counter where it was, whether or not the disk meets the
 * tree. */
TEST_F(RetrievalFixture, RetrievalGivesBackEverythingItCounts)
{
    struct {
        float x, y;
        double r;
    } cases[] = {{0, 0, 100.0}, {500, 500, 1.0}};
    for (auto& c : cases) {
        float at[2] = {c.x, c.y};
        disk_t* d = ref_make_disk(2, at, c.r);
        float before = test_mem.v;
        release_obj_set(range_query_dominant(&test_mem, &test_tree, d, q));
        EXPECT_EQ(test_mem.v, before) << c.r;
        release_obj_set(range_query(&test_mem, &test_tree, d, d, q));
        EXPECT_EQ(test_mem.v, before) << c.r;
        ref_release_disk(d);
    }
}

} // namespace
