/* Counted memory of the record operations: one table of operations run in
 * sequence, each with its expected change of memory_v and whether it may
 * raise the peak.  Before each row the peak is pinned to the current value,
 * so a row that adds must raise it exactly when the operation counts the peak. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fixture_objects.h"
#include "irtree.h"

TEST(RecordsMemory, TableOfOperations)
{
    memset(&stat_v, 0, sizeof(stat_v));
    IRTree_v.dim = 2;
    obj_t* A = make_obj(1, 0, 0);
    obj_t* B = make_obj(2, 1, 0);
    obj_t* C = make_obj(3, 2, 0);
    stat_v.memory_v = 5000; /* a non-zero base, so nothing relies on starting at 0 */
    obj_set_t *s = NULL, *t = NULL, *e = NULL;
    psi_t* p = NULL;
    disk_t* d = NULL;
    query_t* q = NULL;
    loc_t* l = make_loc(1, 2);

    struct Row { const char* what; std::function<void()> op; float delta; bool peak; };
    Row rows[] = {
        {"alloc_obj_set: header and dummy entry", [&] { s = alloc_obj_set(); }, 88, true},
        {"add_obj_set_entry", [&] { add_obj_set_entry(A, s); }, 72, true},
        {"add_obj_set_entry_sorted", [&] { add_obj_set_entry_sorted(B, s, 1.0); }, 72, true},
        {"add_obj_set_entry again", [&] { add_obj_set_entry(A, s); }, 72, true},
        {"add_obj_set_entry a fourth", [&] { add_obj_set_entry(C, s); }, 72, true},
        {"copy_obj_set of 4 entries", [&] { t = copy_obj_set(s); }, 88 + 4 * 72, true},
        {"remove_identical_obj drops one A", [&] { remove_identical_obj(s); }, -72, false},
        {"remove_obj_set_entry", [&] { remove_obj_set_entry(s); }, -72, false},
        {"release_obj_set of 2 entries", [&] { release_obj_set(s); }, -(3 * 72 + 16), false},
        {"release_obj_set of the copy", [&] { release_obj_set(t); }, -(5 * 72 + 16), false},
        {"alloc_obj_set of an empty set", [&] { e = alloc_obj_set(); }, 88, true},
        {"release_obj_set of an empty set", [&] { release_obj_set(e); }, -88, false},
        {"release_obj_set(null)", [&] { release_obj_set(NULL); }, 0, false},
        {"alloc_psi: header and head, peak untouched", [&] { p = alloc_psi(); }, 40, false},
        {"add_psi_entry", [&] { add_psi_entry(p, 3); }, 24, true},
        {"add_psi_entry again", [&] { add_psi_entry(p, 5); }, 24, true},
        {"release_psi counts the entries", [&] { release_psi(p); }, -(16 + 3 * 24), false},
        {"alloc_disk", [&] { d = alloc_disk(2); }, 16, true},
        {"set_disk", [&] { set_disk(d, l, 3.0); }, 0, false},
        {"release_disk", [&] { release_disk(d); }, -16, false},
        {"const_disk", [&] { d = const_disk(l, 2.0); }, 16, true},
        {"release_disk again", [&] { release_disk(d); }, -16, false},
        {"disk_around_obj counts only the disk", [&] { d = disk_around_obj(B, 1.0); }, 16, true},
        {"release_disk of it", [&] { release_disk(d); }, -16, false},
        {"release_disk(null)", [&] { release_disk(NULL); }, 0, false},
        {"alloc_query", [&] { q = alloc_query(); }, 0, false},
        {"query parts: a point and a set of one keyword",
         [&] { q->loc_v = copy_loc(l); q->psi_v = alloc_psi(); add_psi_entry(q->psi_v, 7); }, 40 + 24, true},
        {"release_query releases its keyword set", [&] { release_query(q); }, -(16 + 2 * 24), false},
        {"points are never counted", [&] { release_loc(get_obj_loc(A)); release_loc(alloc_loc(3)); }, 0, false},
    };
    for (Row& r : rows) {
        stat_v.memory_max = stat_v.memory_v;
        float before = stat_v.memory_v;
        r.op();
        EXPECT_FLOAT_EQ(stat_v.memory_v - before, r.delta) << r.what;
        EXPECT_FLOAT_EQ(stat_v.memory_max, r.peak ? stat_v.memory_v : before) << r.what;
    }
    release_loc(l);
    free_obj(A);
    free_obj(B);
    free_obj(C);
}

TEST(RecordsMemory, PeakTestIsStrict)
{
    memset(&stat_v, 0, sizeof(stat_v));
    obj_set_t* s = alloc_obj_set();
    release_obj_set(s);
    EXPECT_FLOAT_EQ(stat_v.memory_v, 0);
    EXPECT_FLOAT_EQ(stat_v.memory_max, 88);
    stat_v.memory_v = 0;
    stat_v.memory_max = 88;
    s = alloc_obj_set(); /* reaches the peak exactly: unchanged */
    EXPECT_FLOAT_EQ(stat_v.memory_max, 88);
    add_obj_set_entry(NULL, s);
    EXPECT_FLOAT_EQ(stat_v.memory_max, 160);
    release_obj_set(s);
    EXPECT_FLOAT_EQ(stat_v.memory_v, 0);
    EXPECT_FLOAT_EQ(stat_v.memory_max, 160) << "a release never lowers the peak";
}

/* Hundreds of counted megabytes, as a large node-set search reaches: records
 * made and released there bring the counter back exactly (a float counter
 * rounds each 24 or 72 to its 64-byte steps). */
TEST(RecordsMemory, CounterReturnsExactlyFarAboveSixteenMegabytes)
{
    memset(&stat_v, 0, sizeof(stat_v));
    const double base = 600.0 * 1048576 + 8;
    stat_v.memory_v = base;
    for (int round = 0; round < 1000; round++) {
        obj_set_t* s = alloc_obj_set();
        for (int i = 0; i < 3; i++)
            add_obj_set_entry(NULL, s);
        psi_t* p = alloc_psi();
        add_psi_entry(p, 4);
        add_psi_entry(p, 9);
        release_obj_set(s);
        release_psi(p);
    }
    EXPECT_EQ(stat_v.memory_v, base);
    EXPECT_EQ(stat_v.memory_max, base + 88 + 3 * 72 + 40 + 2 * 24);
}
