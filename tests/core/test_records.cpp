/* Object sets, points, disks and queries: list order of each way of adding,
 * duplicate removal against a brute-force reference, content comparison and
 * the printed form. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "fixture_objects.h"
#include "irtree.h"
#include "reference.h"
#include "test_tree.h"

namespace {

// Checks the record operations by running them on six shared objects and comparing list contents,
// counts and counted bytes with expected or independently computed results. The fixture zeroes the
// counters, makes the objects and then notes the counter as base, so a test that releases every
// set and record it made must end at base again. Sets only refer to the objects: releasing a set
// leaves them usable, and TearDown frees them once the test body is done. The tests further down
// that do not use the fixture reset the counters themselves and check exact byte changes and the
// peak.
struct RecordsTest : ::testing::Test {
    obj_t* o[6];
    float base; /* memory_v once the fixture objects exist */
    void SetUp() override
    {
        reset_test_counters();
        // Object i has id 10 + i, lies at (i, 2i) and carries the keywords i and 100 + i; o[1],
        // for example, has id 11 and keywords 1 and 101, which the printed form relies on.
        for (int i = 0; i < 6; i++)
            o[i] = make_obj(10 + i, (float)i, (float)(2 * i), {(double)i, 100.0 + i});
        // Taken after the objects are made, so whatever they count themselves is part of base and
        // does not show up as a difference.
        base = test_mem.v;
    }
    void TearDown() override
    {
        for (obj_t* x : o)
            free_obj(x);
    }
};

}  // namespace

TEST_F(RecordsTest, FrontInsertionReversesOrder)
{
    obj_set_t* s = alloc_obj_set(&test_mem);
    for (int i = 0; i < 3; i++)
        add_obj_set_entry(o[i], s);
    EXPECT_EQ(s->obj_n, 3);
    EXPECT_EQ(ref_set_of(s), (std::vector<obj_t*>{o[2], o[1], o[0]}));
    // The list starts with a dummy entry that holds no object and is not part of obj_n; real
    // entries begin at head->next, which is why the loops here start there.
    EXPECT_EQ(s->head->obj_v, nullptr);
    for (obj_node_t* e = s->head->next; e; e = e->next) {
        EXPECT_EQ(e->psi_v, nullptr);
        EXPECT_EQ(e->dist, 0);
    }
    // Removal takes the first real entry, which after front insertion is the one added last, here
    // o[2].
    remove_obj_set_entry(s);
    EXPECT_EQ(ref_set_of(s), (std::vector<obj_t*>{o[1], o[0]}));
    EXPECT_EQ(s->obj_n, 2);
    release_obj_set(s);
}

// Traced: o[0] goes in at 5, o[1] at 3 lands before it, o[2] at 5 lands behind the equal o[0], and
// o[3] at 1 goes to the front, giving o[3], o[1], o[0], o[2].
TEST_F(RecordsTest, SortedInsertionIsStableAscending)
{
    obj_set_t* s = alloc_obj_set(&test_mem);
    double d[] = {5, 3, 5, 1};
    for (int i = 0; i < 4; i++)
        add_obj_set_entry_sorted(o[i], s, d[i]);
    EXPECT_EQ(ref_set_of(s), (std::vector<obj_t*>{o[3], o[1], o[0], o[2]}));
    std::vector<double> dists;
    for (obj_node_t* e = s->head->next; e; e = e->next)
        dists.push_back(e->dist);
    EXPECT_EQ(dists, (std::vector<double>{1, 3, 5, 5}));
    release_obj_set(s);
}

TEST_F(RecordsTest, SortedInsertionMatchesStableSortOnRandomDistances)
{
    srand(3);
    for (int round = 0; round < 50; round++) {
        obj_set_t* s = alloc_obj_set(&test_mem);
        std::vector<std::pair<double, obj_t*>> ref;
        // From 0 to 11 entries, so the empty set is covered too.
        int n = rand() % 12;
        for (int i = 0; i < n; i++) {
            // Only four different distances, so with five or more entries at least two must tie,
            // and the order among ties is what a stable sort pins down.
            double dist = (double)(rand() % 4);
            obj_t* x = o[rand() % 6];
            add_obj_set_entry_sorted(x, s, dist);
            ref.push_back({dist, x});
        }
        std::stable_sort(ref.begin(), ref.end(),
                         [](const std::pair<double, obj_t*>& a, const std::pair<double, obj_t*>& b) {
                             return a.first < b.first;
                         });
        // Distance and object are compared as pairs: distances alone would not show two tied
        // entries that had changed places.
        std::vector<std::pair<double, obj_t*>> got;
        for (obj_node_t* e = s->head->next; e; e = e->next)
            got.push_back({e->dist, e->obj_v});
        EXPECT_EQ(got, ref);
        EXPECT_EQ(s->obj_n, n);
        release_obj_set(s);
    }
    EXPECT_FLOAT_EQ(test_mem.v, base);
}

TEST_F(RecordsTest, RemoveIdenticalKeepsFirstOccurrences)
{
    obj_t *A = o[0], *B = o[1], *C = o[2];
    obj_set_t* s = make_obj_set({A, B, A, C, B});
    float before = test_mem.v;
    remove_identical_obj(s);
    EXPECT_EQ(ref_set_of(s), (std::vector<obj_t*>{A, B, C}));
    EXPECT_EQ(s->obj_n, 3);
    // Five entries become three; the two dropped ones give back 72 bytes each, 144 in all.
    EXPECT_FLOAT_EQ(before - test_mem.v, 2 * 72);
    release_obj_set(s);

    obj_set_t* empty = alloc_obj_set(&test_mem);
    remove_identical_obj(empty);
    EXPECT_EQ(empty->obj_n, 0);
    release_obj_set(empty);

    /* Identity is the pointer: an object with an equal id is a different object. */
    obj_t* twin = make_obj(A->id, 0, 0);
    obj_set_t* t = make_obj_set({A, twin, A});
    remove_identical_obj(t);
    EXPECT_EQ(ref_set_of(t), (std::vector<obj_t*>{A, twin}));
    release_obj_set(t);
    free_obj(twin);
}

TEST_F(RecordsTest, RemoveIdenticalMatchesReferenceOnRandomSets)
{
    srand(5);
    for (int round = 0; round < 100; round++) {
        std::vector<obj_t*> in;
        int n = rand() % 10;
        // Drawing from four objects forces a duplicate as soon as a set has five or more entries.
        for (int i = 0; i < n; i++)
            in.push_back(o[rand() % 4]);
        // The reference keeps an object only if it is not in the result yet, which leaves first
        // occurrences in their original order.
        std::vector<obj_t*> want;
        for (obj_t* x : in)
            if (std::find(want.begin(), want.end(), x) == want.end())
                want.push_back(x);
        obj_set_t* s = make_obj_set(in);
        remove_identical_obj(s);
        EXPECT_EQ(ref_set_of(s), want);
        EXPECT_EQ(s->obj_n, (int)want.size());
        release_obj_set(s);
    }
    EXPECT_FLOAT_EQ(test_mem.v, base) << "counts stay balanced after removals";
}

TEST_F(RecordsTest, CopyKeepsOrderAndSharesObjects)
{
    obj_set_t* s = alloc_obj_set(&test_mem);
    // The distances fall from 4 to 1, so each object goes in front of the previous one and the
    // order is o[3] to o[0]. None of them is zero, so the zeros expected in the copy show that
    // distances are not carried over.
    for (int i = 0; i < 4; i++)
        add_obj_set_entry_sorted(o[i], s, 4.0 - i);
    obj_set_t* c = copy_obj_set(&test_mem, s);
    EXPECT_EQ(c->obj_n, 4);
    // Equal order matters here: building the copy by plain front insertion while walking the
    // source would reverse it.
    EXPECT_EQ(ref_set_of(c), ref_set_of(s));
    for (obj_node_t* e = c->head->next; e; e = e->next)
        EXPECT_EQ(e->dist, 0) << "only the object is copied";
    remove_obj_set_entry(c);
    EXPECT_EQ(s->obj_n, 4) << "the copy has entries of its own";
    release_obj_set(c);
    release_obj_set(s);
}

/* A candidate replaces the best set only when strictly cheaper; the loser
 * of each comparison is released, so only the best set stays counted. */
TEST_F(RecordsTest, KeepCheaperReplacesOnlyOnAStrictlyLowerCost)
{
    obj_set_t* best = NULL;
    double bestCost = INFINITY;
    // The steps build on each other: best and bestCost carry over from one row to the next, so the
    // rows cannot be reordered. The obj fields are indexes into o, and the want fields describe
    // the best set after the step.
    struct { int obj; double cost; int want_obj; double want_cost; const char* why; } steps[] = {
        {0, 5.0, 0, 5.0, "anything beats no answer"},
        {1, 5.0, 0, 5.0, "a tie keeps the earlier set"},
        {2, 7.0, 0, 5.0, "a dearer set is dropped"},
        {3, 4.5, 3, 4.5, "a cheaper set replaces it"},
        {4, 0.0, 4, 0.0, "down to zero"},
        {5, 0.0, 4, 0.0, "a tie at zero keeps it too"},
    };
    for (auto& st : steps) {
        obj_set_t* S = alloc_obj_set(&test_mem);
        add_obj_set_entry(o[st.obj], S);
        // The call takes over S: it either becomes best or is released, so the test must not touch
        // or release S afterwards. The function also updates best and bestCost in place.
        keep_cheaper_obj_set(S, st.cost, best, bestCost);
        ASSERT_NE(best, nullptr) << st.why;
        EXPECT_EQ(ref_set_of(best), std::vector<obj_t*>{o[st.want_obj]}) << st.why;
        EXPECT_EQ(bestCost, st.want_cost) << st.why;
        // 88 bytes for the header and dummy entry plus 72 for the single object make 160 after
        // every step, whichever set won.
        EXPECT_FLOAT_EQ(test_mem.v - base, 88 + 72) << st.why << ": only the best set is held";
    }
    release_obj_set(best);
    EXPECT_FLOAT_EQ(test_mem.v, base);
}

TEST_F(RecordsTest, SameContent)
{
    obj_t *A = o[0], *B = o[1], *C = o[2];
    // The comparison checks the counts and then looks up each object of set 1 in set 2, without
    // matching multiplicities. The result can therefore depend on the argument order: {A, A}
    // against {A, B} is true, {A, B} against {A, A} is false.
    struct { std::vector<obj_t*> a, b; bool want; const char* why; } cases[] = {
        {{A, B}, {B, A}, true, "order does not matter"},
        {{A, B}, {A, C}, false, "one object differs"},
        {{A}, {A, A}, false, "counts differ"},
        {{}, {}, true, "two empty sets"},
        {{A, A}, {A, B}, true, "equal counts and every object of set 1 in set 2"},
        {{A, B}, {A, A}, false, "B missing from set 2"},
    };
    for (auto& c : cases) {
        obj_set_t* s1 = make_obj_set(c.a);
        obj_set_t* s2 = make_obj_set(c.b);
        EXPECT_EQ(has_same_content_obj_set(s1, s2), c.want) << c.why;
        release_obj_set(s1);
        release_obj_set(s2);
    }
}

TEST_F(RecordsTest, PrintedForm)
{
    obj_set_t* empty = alloc_obj_set(&test_mem);
    EXPECT_EQ(written_by([&](FILE* fp) { print_obj_set(empty, fp); }), "\n0\n\n");
    EXPECT_EQ(written_by([&](FILE* fp) { print_obj_set(NULL, fp); }), "");
    release_obj_set(empty);

    obj_t* bare = make_obj(7, 0, 0);
    obj_set_t* s = make_obj_set({o[1], bare});
    // The text is a newline, the count, one line per object and a closing newline. Each object
    // line has the id, a colon and a tab, then every keyword followed by two spaces; an object
    // without keywords ends right after the tab.
    EXPECT_EQ(written_by([&](FILE* fp) { print_obj_set(s, fp); }), "\n2\n11:\t1  101  \n7:\t\n\n");
    release_obj_set(s);
    free_obj(bare);
}

TEST_F(RecordsTest, PointsDisksAndQueries)
{
    obj_t* x = make_obj(1, 1.5f, -2.25f);
    loc_t* l = get_obj_loc(x, 2);
    ASSERT_EQ(l->dim, 2);
    // 1.5 and -2.25 are exact in binary, so the coordinates can be compared without a tolerance.
    EXPECT_EQ(l->coord[0], 1.5f);
    EXPECT_EQ(l->coord[1], -2.25f);
    loc_t* c = copy_loc(l);
    EXPECT_NE(c->coord, l->coord);
    EXPECT_EQ(c->dim, 2);
    EXPECT_EQ(c->coord[1], -2.25f);
    loc_t* z = alloc_loc(3);
    EXPECT_EQ(z->dim, 3);
    EXPECT_EQ(z->coord[0], 0.0f);
    EXPECT_EQ(z->coord[2], 0.0f);

    disk_t* d = alloc_disk(&test_mem, 2);
    EXPECT_EQ(d->radius, 0);
    EXPECT_EQ(d->center->dim, 2);
    set_disk(d, l, 4.5);
    EXPECT_EQ(d->radius, 4.5);
    EXPECT_EQ(d->center->coord[0], 1.5f);
    EXPECT_NE(d->center->coord, l->coord) << "the disk owns a copy of its centre";
    disk_t* k = const_disk(&test_mem, c, 2.0);
    EXPECT_EQ(k->center->dim, 2);
    EXPECT_EQ(k->center->coord[1], -2.25f);
    EXPECT_EQ(k->radius, 2.0);
    disk_t* around = disk_around_obj(&test_mem, x, 0.5, 2);
    EXPECT_EQ(around->center->dim, 2);
    EXPECT_EQ(around->center->coord[0], 1.5f);
    EXPECT_EQ(around->center->coord[1], -2.25f);
    EXPECT_EQ(around->radius, 0.5);
    release_disk(d);
    release_disk(k);
    release_disk(around);

    query_t* q = alloc_query();
    // A new query has neither point nor keyword set; the caller attaches both.
    EXPECT_EQ(q->loc_v, nullptr);
    EXPECT_EQ(q->psi_v, nullptr);
    // From here the query holds l, so the test does not release l itself, unlike c and z, which no
    // record holds.
    q->loc_v = l;
    q->psi_v = make_psi({3, 5});
    EXPECT_EQ(keys_of(q->psi_v->k_head), (std::vector<double>{3, 5}));
    EXPECT_EQ(q->psi_v->key_n, 2);
    release_query(q);
    release_loc(c);
    release_loc(z);
    free_obj(x);
    EXPECT_FLOAT_EQ(test_mem.v, base) << "every record gives back what it counted";
}

TEST_F(RecordsTest, PsiEntriesGoToTheFront)
{
    psi_t* p = alloc_psi(&test_mem);
    EXPECT_EQ(p->key_n, 0);
    // A keyword list also starts with a dummy entry, here with key 0; key_n and keys_of leave it
    // out.
    EXPECT_EQ(p->k_head->next, nullptr);
    EXPECT_EQ(p->k_head->key, 0);
    add_psi_entry(p, 3);
    add_psi_entry(p, 5);
    add_psi_entry(p, 3);
    EXPECT_EQ(keys_of(p->k_head), (std::vector<double>{3, 5, 3})) << "no duplicate check, front insertion";
    EXPECT_EQ(p->key_n, 3);
    release_psi(p);
}

/* Counted memory of the record operations: one table of operations run in
 * sequence, each with its expected change of memory_v and whether it may
 * raise the peak.  Before each row the peak is pinned to the current value,
 * so a row that adds must raise it exactly when the operation counts the peak. */
TEST(RecordsMemory, TableOfOperations)
{
    reset_test_counters();
    obj_t* A = make_obj(1, 0, 0);
    obj_t* B = make_obj(2, 1, 0);
    obj_t* C = make_obj(3, 2, 0);
    // Set after the objects are made, so whatever they counted is overwritten and plays no part in
    // the rows.
    test_mem.v = 5000; /* a non-zero base, so nothing relies on starting at 0 */
    obj_set_t *s = NULL, *t = NULL, *e = NULL;
    psi_t* p = NULL;
    disk_t* d = NULL;
    query_t* q = NULL;
    loc_t* l = make_loc(1, 2);

    struct Row { const char* what; std::function<void()> op; float delta; bool peak; };
    // The operations capture the pointers by reference, and each row uses what earlier rows left
    // behind, so their order is fixed. Set s grows to C, A, A, B; dropping the second A and then
    // the first entry leaves A, B. Its release gives back two entries, the dummy and the header: 3
    // * 72 + 16 = 232 bytes.
    Row rows[] = {
        {"alloc_obj_set: header and dummy entry", [&] { s = alloc_obj_set(&test_mem); }, 88, true},
        {"add_obj_set_entry", [&] { add_obj_set_entry(A, s); }, 72, true},
        {"add_obj_set_entry_sorted", [&] { add_obj_set_entry_sorted(B, s, 1.0); }, 72, true},
        {"add_obj_set_entry again", [&] { add_obj_set_entry(A, s); }, 72, true},
        {"add_obj_set_entry a fourth", [&] { add_obj_set_entry(C, s); }, 72, true},
        {"copy_obj_set of 4 entries", [&] { t = copy_obj_set(&test_mem, s); }, 88 + 4 * 72, true},
        {"remove_identical_obj drops one A", [&] { remove_identical_obj(s); }, -72, false},
        {"remove_obj_set_entry", [&] { remove_obj_set_entry(s); }, -72, false},
        {"release_obj_set of 2 entries", [&] { release_obj_set(s); }, -(3 * 72 + 16), false},
        {"release_obj_set of the copy", [&] { release_obj_set(t); }, -(5 * 72 + 16), false},
        {"alloc_obj_set of an empty set", [&] { e = alloc_obj_set(&test_mem); }, 88, true},
        {"release_obj_set of an empty set", [&] { release_obj_set(e); }, -88, false},
        {"release_obj_set(null)", [&] { release_obj_set(NULL); }, 0, false},
        {"alloc_psi: header and head, peak untouched", [&] { p = alloc_psi(&test_mem); }, 40, false},
        {"add_psi_entry", [&] { add_psi_entry(p, 3); }, 24, true},
        {"add_psi_entry again", [&] { add_psi_entry(p, 5); }, 24, true},
        {"release_psi counts the entries", [&] { release_psi(p); }, -(16 + 3 * 24), false},
        {"alloc_disk", [&] { d = alloc_disk(&test_mem, 2); }, 16, true},
        {"set_disk", [&] { set_disk(d, l, 3.0); }, 0, false},
        {"release_disk", [&] { release_disk(d); }, -16, false},
        {"const_disk", [&] { d = const_disk(&test_mem, l, 2.0); }, 16, true},
        {"release_disk again", [&] { release_disk(d); }, -16, false},
        {"disk_around_obj counts only the disk", [&] { d = disk_around_obj(&test_mem, B, 1.0, 2); }, 16, true},
        {"release_disk of it", [&] { release_disk(d); }, -16, false},
        {"release_disk(null)", [&] { release_disk(NULL); }, 0, false},
        {"alloc_query", [&] { q = alloc_query(); }, 0, false},
        {"query parts: a point and a set of one keyword",
         [&] { q->loc_v = copy_loc(l); q->psi_v = alloc_psi(&test_mem); add_psi_entry(q->psi_v, 7); }, 40 + 24, true},
        {"release_query releases its keyword set", [&] { release_query(q); }, -(16 + 2 * 24), false},
        {"points are never counted", [&] { release_loc(get_obj_loc(A, 2)); release_loc(alloc_loc(3)); }, 0, false},
    };
    for (Row& r : rows) {
        test_mem.peak = test_mem.v;
        float before = test_mem.v;
        r.op();
        EXPECT_FLOAT_EQ(test_mem.v - before, r.delta) << r.what;
        // With the peak flag unset, the peak must stay at its pinned value even if the counter
        // rose: alloc_psi adds 40 bytes but leaves the peak alone, and only the next add_psi_entry
        // lifts it to the full counter.
        EXPECT_FLOAT_EQ(test_mem.peak, r.peak ? test_mem.v : before) << r.what;
    }
    release_loc(l);
    free_obj(A);
    free_obj(B);
    free_obj(C);
}

TEST(RecordsMemory, PeakTestIsStrict)
{
    reset_test_counters();
    obj_set_t* s = alloc_obj_set(&test_mem);
    release_obj_set(s);
    EXPECT_FLOAT_EQ(test_mem.v, 0);
    EXPECT_FLOAT_EQ(test_mem.peak, 88);
    test_mem.v = 0;
    test_mem.peak = 88;
    s = alloc_obj_set(&test_mem); /* reaches the peak exactly: unchanged */
    EXPECT_FLOAT_EQ(test_mem.peak, 88);
    // An entry without an object is charged like any other: 88 + 72 = 160, now past the old peak.
    add_obj_set_entry(NULL, s);
    EXPECT_FLOAT_EQ(test_mem.peak, 160);
    release_obj_set(s);
    EXPECT_FLOAT_EQ(test_mem.v, 0);
    EXPECT_FLOAT_EQ(test_mem.peak, 160) << "a release never lowers the peak";
}

/* Hundreds of counted megabytes, as a large node-set search reaches: records
 * made and released there bring the counter back exactly (a float counter
 * rounds each 24 or 72 to its 64-byte steps). */
TEST(RecordsMemory, CounterReturnsExactlyFarAboveSixteenMegabytes)
{
    reset_test_counters();
    // This is 629145608. Floats of that size are 64 apart, so the added 8 makes a base that a
    // float could not hold, and the checks below compare exactly.
    const double base = 600.0 * 1048576 + 8;
    test_mem.v = base;
    // Repeating the same charges and releases lets even a small rounding error per round add up to
    // a visible drift.
    for (int round = 0; round < 1000; round++) {
        obj_set_t* s = alloc_obj_set(&test_mem);
        for (int i = 0; i < 3; i++)
            add_obj_set_entry(NULL, s);
        psi_t* p = alloc_psi(&test_mem);
        add_psi_entry(p, 4);
        add_psi_entry(p, 9);
        release_obj_set(s);
        release_psi(p);
    }
    EXPECT_EQ(test_mem.v, base);
    // Both records are alive together in each round, so the peak is base plus 304 for the set and
    // 88 for the keywords, 392 bytes in all. The 40 bytes of alloc_psi enter the peak through the
    // add_psi_entry calls after it.
    EXPECT_EQ(test_mem.peak, base + 88 + 3 * 72 + 40 + 2 * 24);
}
