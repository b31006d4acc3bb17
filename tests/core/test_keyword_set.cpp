/* Keyword-set operations: result order (appended or front-inserted),
 * duplicates entry by entry, counted memory of every result, and the
 * rarest-keyword search with its tie-break and its exit for unknown keys. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fixture_objects.h"
#include "geometry.h"
#include "irtree_fixture.h"
#include "keyword_set.h"
#include "node_relevance.h"
#include "test_tree.h"

namespace {

// Runs the operations that split, copy, intersect and match keyword sets, and compares the
// resulting keys in order, the stored key_n and the change in test_mem. That counter is shared, so
// the fixture resets it, and the memory checks measure from a value read just before the call. The
// expected sizes are built from 24 for an entry or head and 16 for the set itself, so an empty set
// with its head counts 40. Results and inputs are released separately, which lets many cases also
// check that the count returns to where it began.
typedef std::vector<double> keys_t;

struct KeywordSetTest : ::testing::Test {
    void SetUp() override { reset_test_counters(); }
};

/* A node whose inverted file holds each key with a non-empty word, plus
 * `empty_key` with an empty word. */
node_t* node_with_keys(const keys_t& keys, double empty_key)
{
    // The zeroed node has no entries and no children; only its inverted file is filled, so it
    // suits just those functions that read keywords from there.
    node_t* n = (node_t*)calloc(1, sizeof(node_t));
    for (double k : keys)
        add_IF_key(n, k, 0x40000000u);
    // This key can be found in the file but its word has no bit set, so it must be treated as not
    // held.
    add_IF_key(n, empty_key, 0);
    return n;
}

// Releases the inverted file and the node only, which is enough for nodes from node_with_keys.
void free_node(node_t* n)
{
    free(n->if_v);
    free(n);
}

}  // namespace

TEST_F(KeywordSetTest, KeyExclusion)
{
    // Entries are judged one by one: {3, 3, 4} without {9} keeps both 3s, and the order of the
    // first list is kept.
    struct { keys_t a, b, want; } cases[] = {
        {{3, 5, 7}, {5}, {3, 7}},
        {{3, 5}, {3, 5}, {}},
        {{3, 3, 4}, {9}, {3, 3, 4}},
        {{}, {1}, {}},
        {{2, 1}, {}, {2, 1}},
    };
    for (auto& c : cases) {
        k_node_t* a = make_k_list(c.a);
        k_node_t* b = make_k_list(c.b);
        float before = test_mem.v;
        // The peak is lowered to the current count so that the check below sees only what this
        // call raises.
        test_mem.peak = before;
        k_node_t* r = key_exclusion(&test_mem, a, b);
        EXPECT_EQ(keys_of(r), c.want);
        // Lists from make_k_list do not count their head, but this result does: two remaining keys
        // give 24 * 3 = 72.
        EXPECT_FLOAT_EQ(test_mem.v - before, 24.0f * (1 + c.want.size())) << "the head counts too";
        EXPECT_FLOAT_EQ(test_mem.peak, test_mem.v);
        EXPECT_EQ(keys_of(a), c.a) << "the source is untouched";
        release_k_list(&test_mem, a);
        release_k_list(&test_mem, b);
        release_k_list(&test_mem, r);
    }
}

TEST_F(KeywordSetTest, ConstPsiAdoptsAListAndBalancesOnRelease)
{
    k_node_t* a = make_k_list({3, 5, 7});
    k_node_t* b = make_k_list({5});
    float before = test_mem.v;
    // const_psi takes the list over instead of copying it, so release_psi below frees the entries
    // too and r needs no release of its own.
    psi_t* p = const_psi(&test_mem, key_exclusion(&test_mem, a, b));
    EXPECT_EQ(p->key_n, 2);
    EXPECT_EQ(keys_of(p->k_head), (keys_t{3, 7}));
    // 16 for the set, then 24 each for the head and the entries 3 and 7, gives 88.
    EXPECT_FLOAT_EQ(test_mem.v - before, 16 + 3 * 24);
    EXPECT_FLOAT_EQ(test_mem.peak, test_mem.v);
    release_psi(p);
    EXPECT_FLOAT_EQ(test_mem.v, before);
    release_k_list(&test_mem, a);
    release_k_list(&test_mem, b);
}

/* The copy keeps order and duplicates, takes the source's count, is counted
 * like any set built by alloc_psi and outlives its source. */
TEST_F(KeywordSetTest, CopyPsiKeepsOrderAndOutlivesItsSource)
{
    psi_t* src = make_psi({7, 3, 7, 5});
    float before = test_mem.v;
    psi_t* c = copy_psi(&test_mem, src);
    EXPECT_NE(c->k_head, src->k_head);
    EXPECT_EQ(c->key_n, src->key_n);
    EXPECT_FLOAT_EQ(test_mem.v - before, 40 + 4 * 24);
    // The source goes first: a copy that shared entries with it would now read freed memory.
    release_psi(src);
    EXPECT_EQ(keys_of(c->k_head), (keys_t{7, 3, 7, 5}));
    float held = test_mem.v;
    release_psi(c);
    EXPECT_FLOAT_EQ(held - test_mem.v, 40 + 4 * 24) << "release returns what the copy counted";
}

TEST_F(KeywordSetTest, SetExclusionAndIntersection)
{
    // Both results follow the order and the duplicates of the first set: {3, 3, 5} against {3}
    // intersects in {3, 3}, so n is 2 although only one distinct keyword is shared.
    struct { keys_t a, b, excl, inter; int n; } cases[] = {
        {{3, 5, 7}, {7, 3}, {5}, {3, 7}, 2},
        {{3, 3, 5}, {3}, {5}, {3, 3}, 2},
        {{3, 3, 5}, {4}, {3, 3, 5}, {}, 0},
        {{}, {1, 2}, {}, {}, 0},
        {{1, 2}, {}, {1, 2}, {}, 0},
    };
    for (auto& c : cases) {
        psi_t* a = make_psi(c.a);
        psi_t* b = make_psi(c.b);
        float before = test_mem.v;
        test_mem.peak = before;
        psi_t* ex = psi_exclusion(&test_mem, a, b);
        EXPECT_EQ(keys_of(ex->k_head), c.excl);
        EXPECT_EQ(ex->key_n, (int)c.excl.size());
        EXPECT_FLOAT_EQ(test_mem.v - before, 40 + 24.0f * c.excl.size());
        /* alloc_psi does not raise the peak; only the appended entries do. */
        EXPECT_FLOAT_EQ(test_mem.peak, c.excl.empty() ? before : test_mem.v);
        // The raw lists are passed here, yet the result is a full set with its own count.
        psi_t* in = key_intersection(&test_mem, a->k_head, b->k_head);
        EXPECT_EQ(keys_of(in->k_head), c.inter);
        EXPECT_EQ(in->key_n, (int)c.inter.size());
        EXPECT_EQ(number_intersection(a->k_head, b->k_head), c.n);
        EXPECT_EQ(keys_of(a->k_head), c.a);
        release_psi(ex);
        release_psi(in);
        // Both results are gone at this point while a and b still exist, so the count must equal
        // the one read after building them.
        EXPECT_FLOAT_EQ(test_mem.v, before) << "appended results balance on release";
        release_psi(a);
        release_psi(b);
    }
}

TEST_F(KeywordSetTest, ExclusionByObjectMovesEntries)
{
    // The set is split in place: keywords the object holds go to the returned set and the rest
    // stay. {3, 5, 3} with an object holding 3 returns {3, 3} and leaves {5}; moved follows the
    // order of the set, not of the object.
    struct { keys_t set, obj, moved, left; } cases[] = {
        {{3, 5, 7}, {5, 9}, {5}, {3, 7}},
        {{3, 5, 7}, {7, 3}, {3, 7}, {5}},
        {{3, 5, 3}, {3}, {3, 3}, {5}},
        {{3, 5}, {}, {}, {3, 5}},
        {{3, 5}, {5, 3}, {3, 5}, {}},
    };
    for (auto& c : cases) {
        // Read before the set and the object are built, so the last check of the round covers them
        // as well as the result.
        float start = test_mem.v;
        psi_t* p = make_psi(c.set);
        obj_t* o = make_obj(1, 0, 0, c.obj);
        float before = test_mem.v;
        psi_t* r = psi_exclusion(&test_mem, NULL, p, o);
        EXPECT_EQ(keys_of(r->k_head), c.moved);
        EXPECT_EQ(r->key_n, (int)c.moved.size());
        EXPECT_EQ(keys_of(p->k_head), c.left);
        EXPECT_EQ(p->key_n, (int)c.left.size());
        // Only the new set and its head add to the count, 16 + 24, however many entries move.
        EXPECT_FLOAT_EQ(test_mem.v - before, 40)
            << "each moved entry is counted in the new set and given back by set 1";
        release_psi(r);
        release_psi(p);
        free_obj(o);
        EXPECT_FLOAT_EQ(test_mem.v, start);
    }
}

TEST_F(KeywordSetTest, RelevanceCountsAndNodeIntersection)
{
    obj_t* o = make_obj(1, 0, 0, {3, 5});
    psi_t* p = make_psi({3, 5, 9});
    EXPECT_EQ(is_relevant_obj(NULL, o, p), 2);
    // The object holds 3 once, but both entries of this set match it.
    psi_t* dup = make_psi({3, 3});
    EXPECT_EQ(is_relevant_obj(NULL, o, dup), 2) << "counted entry by entry";

    node_t* n = node_with_keys({3, 5, 7}, 9);
    // The set leaves out 9, the key with the empty word, so all its keywords are expected in the
    // result.
    psi_t* all = make_psi({3, 5, 7});
    float before = test_mem.v;
    test_mem.peak = before;
    psi_t* r = node_intersection(&test_mem, NULL, n, all);
    EXPECT_EQ(keys_of(r->k_head), (keys_t{7, 5, 3})) << "front insertion reverses";
    EXPECT_EQ(r->key_n, 3);
    EXPECT_FLOAT_EQ(test_mem.v - before, 40 + 3 * 24);
    EXPECT_FLOAT_EQ(test_mem.peak, test_mem.v) << "the entries raise the peak";
    release_psi(r);
    EXPECT_FLOAT_EQ(test_mem.v, before);

    EXPECT_EQ(is_relevant_node(NULL, n, p), 2) << "9's word is empty, so it does not count";
    psi_t* r2 = node_intersection(&test_mem, NULL, n, p);
    EXPECT_EQ(keys_of(r2->k_head), (keys_t{5, 3}));
    release_psi(r2);
    psi_t* none = make_psi({1, 2});
    EXPECT_EQ(is_relevant_node(NULL, n, none), 0);
    // No common keyword still gives a set, with key_n 0, which has to be released like the others.
    psi_t* r3 = node_intersection(&test_mem, NULL, n, none);
    EXPECT_EQ(r3->key_n, 0);
    release_psi(r3);

    release_psi(none);
    release_psi(all);
    release_psi(dup);
    release_psi(p);
    free_node(n);
    free_obj(o);
}

TEST_F(KeywordSetTest, UncoveredKeywordsAndCoverage)
{
    obj_t* a = make_obj(1, 0, 0, {5});
    obj_t* b = make_obj(2, 0, 0, {1, 8});
    obj_set_t* s = make_obj_set({a, b});
    obj_set_t* empty = alloc_obj_set(&test_mem);
    query_t* q = alloc_query();
    q->loc_v = make_loc(0, 0);
    q->psi_v = make_psi({3, 5, 7});
    obj_set_t* only_a = make_obj_set({a});
    // Object a covers 5, so 3 and 7 remain; they come out as 7, 3 because each is inserted at the
    // front.
    psi_t* u = uncover_keyword(&test_mem, q, only_a);
    EXPECT_EQ(keys_of(u->k_head), (keys_t{7, 3}));
    EXPECT_EQ(u->key_n, 2);
    release_psi(u);
    // Object a also belongs to s and is used again below; releasing this set does not free it.
    release_obj_set(only_a);
    psi_t* all = uncover_keyword(&test_mem, q, empty);
    EXPECT_EQ(keys_of(all->k_head), (keys_t{7, 5, 3}));
    release_psi(all);

    // Coverage may be shared among objects: {5, 8, 1} takes 5 from a and 1 and 8 from b. {5, 2}
    // fails because neither holds 2.
    struct { keys_t keys; bool set_covers, empty_covers; } cases[] = {
        {{}, true, true},
        {{5}, true, false},
        {{5, 8, 1}, true, false},
        {{5, 2}, false, false},
    };
    for (auto& c : cases) {
        psi_t* p = make_psi(c.keys);
        EXPECT_EQ(is_covered_obj_set(NULL, s, p), c.set_covers);
        EXPECT_EQ(is_covered_obj_set(NULL, empty, p), c.empty_covers);
        release_psi(p);
    }
    release_query(q);
    release_obj_set(s);
    release_obj_set(empty);
    free_obj(a);
    free_obj(b);
}

TEST_F(KeywordSetTest, RarestKeyword)
{
    key_freq_t freq = {{{3, 10}, {5, 10}, {7, 2}, {9, 40}}};
    // The counts of {9, 3, 7, 5} are 40, 10, 2 and 10, so 7 wins. A tie keeps the earlier keyword,
    // so a later one must have a strictly lower count to replace it. An empty set yields -1.
    struct { keys_t keys; double want; const char* why; } cases[] = {
        {{3, 5}, 3, "equal counts: the first in list order"},
        {{5, 3}, 5, "equal counts: the first in list order"},
        {{9, 3, 7, 5}, 7, "least count"},
        {{}, -1, "empty set"},
    };
    for (auto& c : cases) {
        psi_t* p = make_psi(c.keys);
        EXPECT_EQ(findMostInfreqKey(p, &freq), c.want) << c.why;
        release_psi(p);
    }
}

/* A query keyword that no object holds is found before a search that
 * needs its frequency runs: an error with the status such runs end with,
 * naming the first unknown keyword in list order. */
TEST(KeywordSet, UnknownQueryKeywordIsAnError)
{
    key_freq_t freq = {{{3, 10}, {8, 1}}};
    // A null message means every keyword is known, which includes the empty list. In {3, 4, 5}
    // both 4 and 5 are unknown, but only 4 is named.
    struct { keys_t keys; const char* message; } cases[] = {
        {{3, 8}, nullptr},
        {{}, nullptr},
        {{3, 4, 5}, "Query keyword 4 is held by no object of the dataset."},
        {{9, 3}, "Query keyword 9 is held by no object of the dataset."},
    };
    for (auto& c : cases) {
        psi_t* p = make_psi(c.keys);
        mexo_error_t err;
        error_clear(&err);
        EXPECT_EQ(query_keywords_known(p, &freq, &err), c.message == nullptr);
        if (c.message != nullptr) {
            // 255 is the status of ERR_KEYWORD, which sets this failure apart from the input and
            // write errors that end with 1.
            EXPECT_EQ(error_status(&err), 255);
            EXPECT_STREQ(err.message, c.message);
        }
        release_psi(p);
    }
}
