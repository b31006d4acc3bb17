/* Keyword lists, object allocation and the random helpers: order, printed
 * forms, accounted memory and consumption of the random sequence. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dataset.h"
#include "fixture_objects.h"
#include "k_list.h"
#include "rand_util.h"

// Checks keyword lists, dataset allocation and the random helpers by comparing exact results. The
// list and allocation tests share the global stat_v, so each test that reads it zeroes it first
// and then follows the running total and the peak as entries come and go. The random tests reseed
// before each comparison, so a raw rand() value can be matched against what a helper made of the
// same draw.
TEST(CoreKeywordList, AppendsInOrderAndCountsEachEntry)
{
    memset(&stat_v, 0, sizeof(stat_v));
    k_node_t* head = make_k_list({5, 230, 5});
    EXPECT_EQ(keys_of(head), (std::vector<double>{5, 230, 5}));
    for (k_node_t* k = head->next; k != NULL; k = k->next)
        EXPECT_EQ(k->freq, 0);
    EXPECT_EQ(head->key, 0);
    EXPECT_FLOAT_EQ(stat_v.memory_v, 3 * SIZE_K_NODE);
    EXPECT_FLOAT_EQ(stat_v.memory_max, 3 * SIZE_K_NODE);

    // The caller supplies the head, zeroed so that its next pointer starts as NULL; copy_k_list
    // only appends entries behind it.
    k_node_t* copy = (k_node_t*)calloc(1, sizeof(k_node_t));
    copy_k_list(copy, head);
    EXPECT_EQ(keys_of(copy), keys_of(head));
    // The entries are duplicated, not shared, which is why both lists can be released separately
    // below.
    EXPECT_NE(copy->next, head->next);
    EXPECT_FLOAT_EQ(stat_v.memory_v, 6 * SIZE_K_NODE);

    // Releasing gives back every entry (heads are not counted); the peak
    // never drops.
    release_k_list(head);
    EXPECT_FLOAT_EQ(stat_v.memory_v, 3 * SIZE_K_NODE);
    release_k_list(copy);
    EXPECT_FLOAT_EQ(stat_v.memory_v, 0);
    EXPECT_FLOAT_EQ(stat_v.memory_max, 6 * SIZE_K_NODE);
}

TEST(CoreKeywordList, CopyOfEmptyListAddsNothing)
{
    memset(&stat_v, 0, sizeof(stat_v));
    k_node_t* empty = make_k_list({});
    k_node_t* copy = make_k_list({});
    copy_k_list(copy, empty);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_FLOAT_EQ(stat_v.memory_v, 0);
    release_k_list(empty);
    release_k_list(copy);
}

TEST(CoreKeywordList, PrintedForms)
{
    // Key 0 is printed like any other entry. Two spaces follow each key, even the last, so an
    // empty list leaves just the newline.
    k_node_t* list = make_k_list({5, 230, 0});
    EXPECT_EQ(written_by([&](FILE* fp) { print_k_list(list, fp); }), "5  230  0  \n");
    release_k_list(list);
    list = make_k_list({});
    EXPECT_EQ(written_by([&](FILE* fp) { print_k_list(list, fp); }), "\n");
    release_k_list(list);

    float coord[2] = {103.25f, -36.5f};
    loc_t loc = {2, coord};
    EXPECT_EQ(written_by([&](FILE* fp) { print_loc(&loc, fp); }), "103.2500  -36.5000  \n");
}

TEST(CoreObjects, AllocatesZeroedObjectsAndReleasesThem)
{
    memset(&stat_v, 0, sizeof(stat_v));
    data_t* d = alloc_data(3);
    EXPECT_EQ(d->obj_n, 3);
    EXPECT_EQ(d->dim, 0);
    EXPECT_EQ(d->key_freq_v, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(d->obj_v[i].id, 0);
        EXPECT_EQ(d->obj_v[i].MBR, nullptr);
        alloc_obj(&d->obj_v[i], 2);
        EXPECT_EQ(d->obj_v[i].k_head->next, nullptr);
        EXPECT_EQ(d->obj_v[i].k_head->key, 0);
        EXPECT_EQ(d->obj_v[i].MBR[1].min, 0);
        EXPECT_EQ(d->obj_v[i].MBR[1].max, 0);
    }
    // In an empty list the head is also the tail, so key 7 lands directly behind it.
    k_node_t* tail = d->obj_v[1].k_head;
    add_keyword_entry(tail, 7);
    EXPECT_FLOAT_EQ(stat_v.memory_v, SIZE_K_NODE); // allocators count nothing
    release_data(d); // the sanitizer build checks that everything is freed
    EXPECT_FLOAT_EQ(stat_v.memory_v, 0) << "the keyword entry is given back";
}

TEST(CoreRandom, IntegerDrawsAndTheirConsumption)
{
    // rand_i(5, 5) and rand_i(6, 5) draw nothing: the next rand() value is
    // the one a fresh generator would give first.
    srand(11);
    int first = rand();
    srand(11);
    EXPECT_EQ(rand_i(5, 5), 5);
    EXPECT_EQ(rand_i(6, 5), 0);
    EXPECT_EQ(rand(), first);

    srand(11);
    // The range 3..9 holds 9 - 3 + 1 = 7 values, so the draw is reduced modulo 7 and shifted by 3.
    EXPECT_EQ(rand_i(3, 9), 3 + first % 7);

    srand(5);
    for (int i = 0; i < 2000; i++) {
        int v = rand_i(-2, 4);
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 4);
    }
}

TEST(CoreRandom, FloatDraws)
{
    EXPECT_EQ(rand_f(2, 1), 0.0f);
    srand(11);
    int first = rand();
    srand(11);
    // The steps are done in float, in the same order as the helper, because the comparison is
    // exact. A draw near 2147483648 can round up to it, making the quotient 1, so the upper bound
    // below is inclusive.
    float expect = (4.0f - 1.5f) * ((float)first / 2147483648.0f) + 1.5f;
    EXPECT_EQ(rand_f(1.5f, 4.0f), expect);
    srand(3);
    for (int i = 0; i < 2000; i++) {
        float v = rand_f(-1.0f, 1.0f);
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
    EXPECT_EQ(rand_f(7.0f, 7.0f), 7.0f);
}

TEST(CoreRandom, IsOldLooksOnlyAtTheFirstCurEntries)
{
    int v[4] = {3, 1, 4, 1};
    // cur is the number of valid entries, so {3, 4} finds v[2] while {2, 4} stops before it.
    struct { int cur, var; bool old; } cases[] = {
        {0, 3, false}, // nothing recorded yet
        {1, 3, true},
        {2, 4, false}, // 4 is at index 2, beyond cur
        {3, 4, true},
        {4, 9, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(is_old(v, c.cur, c.var), c.old) << c.cur << " " << c.var;
}
