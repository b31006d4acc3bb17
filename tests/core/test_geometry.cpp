/* Distances and the object keyword tests: exact values at the boundaries,
 * the float step of every difference, brute-force references (nearest point
 * by clamping, farthest point over all corners, keyword tests by plain
 * loops) on random grid instances. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "bit_operator.h"
#include "bst.h"
#include "fixture_objects.h"
#include "geometry.h"
#include "irtree.h"
#include "keyword_set.h"
#include "test_tree.h"

namespace {

/* Reference distance: float differences widened, squared and summed in double. */
double ref_dist(const std::vector<float>& a, const std::vector<float>& b)
{
    double s = 0;
    // The loop is bounded by a alone, so b needs at least as many coordinates as a.
    for (size_t i = 0; i < a.size(); i++) {
        // The subtraction must stay in float: it rounds here as in the functions under test, which
        // is what lets the tests compare with EXPECT_EQ instead of a tolerance.
        float d = a[i] - b[i];
        s += (double)d * (double)d;
    }
    return sqrt(s);
}

// The memory counters are shared by the tests and live outside the fixture, so they are reset
// before each one.
struct GeometryTest : ::testing::Test {
    void SetUp() override
    {
        reset_test_counters();
    }
};

}  // namespace

// Every y is zero in this test, so each distance is just the size of the x difference and shows
// its rounding directly.
TEST_F(GeometryTest, DifferencesAreTakenInFloat)
{
    /* 1e7 - 0.1 rounds to 1e7 in float; in double it would be 9999999.9. */
    loc_t* a = make_loc(1e7f, 0);
    loc_t* b = make_loc(0.1f, 0);
    EXPECT_EQ(calc_dist_loc(a, b), 1e7);
    obj_t* oa = make_obj(1, 1e7f, 0);
    obj_t* ob = make_obj(2, 0.1f, 0);
    EXPECT_EQ(calc_dist_obj(oa, ob, 2), 1e7);
    // A rectangle of zero extent has one point, so its nearest and farthest distances must both
    // equal the point distance above.
    range* r = make_rect(0.1f, 0.1f, 0, 0);
    EXPECT_EQ(calc_minDist(r, a), 1e7);
    EXPECT_EQ(calc_maxDist(r, a), 1e7);
    free(r);
    /* The midpoint of [1, 16777218] is 8388610 in float (the sum 16777219
     * rounds to 16777220) but 8388609.5 in double: the point 8388610 lies on
     * the float midpoint and so measures to max, 8388608 away, not to min. */
    range* wide = make_rect(1, 16777218, 0, 0);
    loc_t* m = make_loc(8388610, 0);
    EXPECT_EQ(calc_maxDist(wide, m), 8388608.0);
    free(wide);
    release_loc(m);
    free_obj(oa);
    free_obj(ob);
    release_loc(a);
    release_loc(b);
}

TEST_F(GeometryTest, RectangleDistancesAtTheBoundaries)
{
    range* r = make_rect(0, 4, 0, 2);
    // Expected values come from the nearest point and the farthest corner. For (7, 6) the nearest
    // point is (4, 2), giving differences 3 and 4 and distance 5; the farthest corner is (0, 0),
    // giving 49 + 36 = 85 under the root. For (-3, 1) they are 3 and 49 + 1 = 50.
    struct { float x, y; double min_d, max_d; const char* why; } cases[] = {
        {1, 1, 0, sqrt(10.0), "inside: farthest corner (4, 2)"},
        {2, 1, 0, sqrt(5.0), "midpoint in both dimensions measures to max"},
        {0, 1, 0, sqrt(17.0), "on the border"},
        {4, 2, 0, sqrt(20.0), "on a corner"},
        {7, 6, 5, sqrt(85.0), "outside beyond both maxima"},
        {-3, 1, 3, sqrt(50.0), "outside below the x minimum"},
    };
    for (auto& c : cases) {
        loc_t* l = make_loc(c.x, c.y);
        EXPECT_EQ(calc_minDist(r, l), c.min_d) << c.why;
        EXPECT_EQ(calc_maxDist(r, l), c.max_d) << c.why;
        release_loc(l);
    }
    free(r);
}

TEST_F(GeometryTest, DiskTestsCountTheCircleAsInside)
{
    range* near = make_rect(3, 4, 4, 5);  /* nearest point (3, 4): 5 from the origin */
    range* whole = make_rect(0, 3, 0, 4); /* farthest corner (3, 4): 5 from the origin */
    loc_t* o = make_loc(0, 0);
    disk_t* d = const_disk(&test_mem, o, 5.0);
    EXPECT_TRUE(is_overlap(near, d));
    EXPECT_TRUE(is_enclosed(whole, d));
    // The farthest corner of near is (4, 5), about 6.4 from the origin, so it touches the disk
    // without lying in it.
    EXPECT_FALSE(is_enclosed(near, d));
    // The largest double below 5: the smallest possible shrink must already turn both touching
    // cases into misses.
    d->radius = nextafter(5.0, 0.0);
    EXPECT_FALSE(is_overlap(near, d));
    EXPECT_FALSE(is_enclosed(whole, d));
    // Every ordered comparison with a NaN is false, so the tests must answer yes only when a
    // comparison holds; one that answers yes unless the distance exceeds the radius would fail
    // here. The rectangle whole contains the centre, so even distance 0 must not count as overlap.
    d->radius = NAN;
    EXPECT_FALSE(is_overlap(whole, d)) << "a not-a-number radius meets nothing";
    EXPECT_FALSE(is_enclosed(whole, d));
    release_disk(d);
    release_loc(o);
    free(near);
    free(whole);
}

TEST_F(GeometryTest, RandomRectanglesAgainstClampAndCorners)
{
    // The fixed seed makes a run repeat the same sequence, so a failing round can be reproduced.
    srand(17);
    for (int round = 0; round < 2000; round++) {
        /* Quarter-unit grid: every midpoint and difference is exact. */
        float v[4], p[2];
        for (float& x : v)
            x = (float)(rand() % 40 - 20) / 4;
        // Points range over -7.5..7.25 and rectangle ends over -5..4.75, so points fall inside, on
        // the border and outside.
        for (float& x : p)
            x = (float)(rand() % 60 - 30) / 4;
        // Each pair of ends is put in order because std::clamp below needs min <= max; two equal
        // draws give a rectangle without width or height, which is a valid case.
        range* r = make_rect(std::min(v[0], v[1]), std::max(v[0], v[1]), std::min(v[2], v[3]),
                             std::max(v[2], v[3]));
        loc_t* l = make_loc(p[0], p[1]);
        std::vector<float> pt = {p[0], p[1]};
        std::vector<float> clamped = {std::clamp(p[0], r[0].min, r[0].max), std::clamp(p[1], r[1].min, r[1].max)};
        double far = 0;
        // The point of a rectangle farthest from any given point is one of its corners, so four
        // distances are enough.
        for (float cx : {r[0].min, r[0].max})
            for (float cy : {r[1].min, r[1].max})
                far = std::max(far, ref_dist(pt, {cx, cy}));
        EXPECT_EQ(calc_minDist(r, l), ref_dist(pt, clamped));
        EXPECT_EQ(calc_maxDist(r, l), far);
        release_loc(l);
        free(r);
    }
}

TEST_F(GeometryTest, ObjectDistanceIsThePointDistance)
{
    srand(19);
    for (int round = 0; round < 200; round++) {
        // Coordinates in 0..100 off any grid, so the differences do round, and all the ways to
        // compute the distance must round alike.
        obj_t* a = make_obj(1, (float)rand() / RAND_MAX * 100, (float)rand() / RAND_MAX * 100);
        obj_t* b = make_obj(2, (float)rand() / RAND_MAX * 100, (float)rand() / RAND_MAX * 100);
        loc_t* la = get_obj_loc(a, 2);
        loc_t* lb = get_obj_loc(b, 2);
        EXPECT_EQ(calc_dist_obj(a, b, 2), calc_dist_loc(la, lb));
        EXPECT_EQ(calc_dist_loc(la, lb), ref_dist({la->coord[0], la->coord[1]}, {lb->coord[0], lb->coord[1]}));
        EXPECT_EQ(calc_dist_obj(a, a, 2), 0);
        release_loc(la);
        release_loc(lb);
        free_obj(a);
        free_obj(b);
    }
}

/* The object-to-query and object-to-point distances must equal, bit for
 * bit, calc_dist_loc of the object's point: the query on either side of the
 * object, sharing one or both coordinates (on a small grid), far away where
 * the float difference rounds, and at uniform floats. */
TEST_F(GeometryTest, ObjectToQueryDistanceIsThePointDistanceBitForBit)
{
    srand(23);
    for (int round = 0; round < 400; round++) {
        float ox, oy, qx, qy;
        // Round 0 is the fixed far pair: 1e7 - 0.1 rounds to 1e7 in float, so a version that
        // subtracts in double gives other bits.
        if (round == 0) {
            ox = 0.1f, oy = 0, qx = 1e7f, qy = 0;
        } else if (round % 2 == 0) {
            // Whole coordinates in -2..2 make shared coordinates frequent, one in five for each
            // dimension, so zero differences and coinciding points turn up.
            ox = (float)(rand() % 5 - 2), oy = (float)(rand() % 5 - 2);
            qx = (float)(rand() % 5 - 2), qy = (float)(rand() % 5 - 2);
        } else {
            ox = (float)rand() / RAND_MAX * 2000 - 1000, oy = (float)rand() / RAND_MAX * 2000 - 1000;
            qx = (float)rand() / RAND_MAX * 2000 - 1000, qy = (float)rand() / RAND_MAX * 2000 - 1000;
        }
        obj_t* o = make_obj(1, ox, oy);
        query_t* q = make_query(qx, qy, {});
        loc_t* lo = get_obj_loc(o, 2);
        double d = dist_obj_query(o, q);
        double point_d = calc_dist_loc(lo, q->loc_v);
        // The bytes are compared because == would also accept 0.0 against -0.0.
        EXPECT_EQ(memcmp(&d, &point_d, sizeof d), 0) << ox << "," << oy << " to " << qx << "," << qy;
        double to_loc = dist_obj_loc(o, q->loc_v);
        EXPECT_EQ(memcmp(&to_loc, &point_d, sizeof to_loc), 0) << ox << "," << oy << " to " << qx << "," << qy;
        EXPECT_EQ(d, ref_dist({ox, oy}, {qx, qy}));
        release_loc(lo);
        release_query(q);
        free_obj(o);
    }
}

TEST_F(GeometryTest, ObjectKeywordTestsAgainstPlainLoops)
{
    srand(23);
    for (int round = 0; round < 300; round++) {
        std::vector<obj_t*> objs;
        // The reference sets drop duplicate keywords while the objects are built from the raw
        // lists, so duplicates must not change any answer.
        std::vector<std::set<double>> held;
        int n = rand() % 4;
        for (int i = 0; i < n; i++) {
            std::vector<double> keys;
            for (int j = rand() % 4; j > 0; j--)
                keys.push_back(rand() % 6);
            objs.push_back(make_obj(i, 0, 0, keys));
            held.push_back(std::set<double>(keys.begin(), keys.end()));
        }
        std::vector<double> qkeys;
        for (int j = rand() % 4; j > 0; j--)
            qkeys.push_back(rand() % 6);
        query_t* q = make_query(0, 0, qkeys);
        obj_set_t* s = make_obj_set(objs);
        // Starting from true makes a query without keywords covered, even when n is 0 and the set
        // is empty.
        bool covered = true;
        for (double k : qkeys) {
            bool some = false;
            for (auto& h : held)
                some = some || h.count(k) > 0;
            covered = covered && some;
        }
        EXPECT_EQ(is_covered_obj_set(s, q), covered);
        for (int i = 0; i < n; i++) {
            // Starting from false makes an object irrelevant to a query without keywords.
            bool relevant = false;
            for (double k : qkeys)
                relevant = relevant || held[i].count(k) > 0;
            EXPECT_EQ(is_relevant_obj(objs[i], q), relevant);
            // All six possible keywords are asked for, not just those in the query, and NULL
            // stands in place of a mask record.
            for (double k = 0; k < 6; k++)
                EXPECT_EQ(has_key_obj(NULL, objs[i], k), held[i].count(k) > 0);
        }
        // Releasing the set leaves its objects alone; they are freed one by one below.
        release_obj_set(s);
        release_query(q);
        for (obj_t* o : objs)
            free_obj(o);
    }
}

// Coverage asks for every query keyword and relevance for at least one, so an empty keyword list
// is covered by any set, yet makes no object relevant.
TEST_F(GeometryTest, CoverageOfEmptyCases)
{
    obj_t* a = make_obj(1, 0, 0, {3});
    obj_set_t* one = make_obj_set({a});
    obj_set_t* none = alloc_obj_set(&test_mem);
    query_t* no_keys = make_query(0, 0, {});
    query_t* keys = make_query(0, 0, {3});
    EXPECT_TRUE(is_covered_obj_set(one, no_keys));
    EXPECT_TRUE(is_covered_obj_set(none, no_keys));
    EXPECT_FALSE(is_covered_obj_set(none, keys));
    EXPECT_TRUE(is_covered_obj_set(one, keys));
    EXPECT_FALSE(is_relevant_obj(a, no_keys));
    release_query(no_keys);
    release_query(keys);
    release_obj_set(one);
    release_obj_set(none);
    free_obj(a);
}
