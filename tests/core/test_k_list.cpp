/* Keyword lists: order, printed forms and accounted memory. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixture_objects.h"
#include "k_list.h"
#include "test_tree.h"

// Checks keyword lists against the memory test_mem counts for them and the text they print. A list
// starts with a head that carries no keyword; copying, printing and counting concern the entries
// behind it.
TEST(KList, AppendsInOrderAndCountsEachEntry)
{
    reset_test_counters();
    k_node_t* head = make_k_list({5, 230, 5});
    EXPECT_EQ(keys_of(head), (std::vector<double>{5, 230, 5}));
    EXPECT_EQ(head->key, 0);
    EXPECT_FLOAT_EQ(test_mem.v, 3 * SIZE_K_NODE);
    EXPECT_FLOAT_EQ(test_mem.peak, 3 * SIZE_K_NODE);

    // The caller supplies the copy's head, zeroed so that its next is null; copy_k_list adds the
    // entries behind it.
    k_node_t* copy = (k_node_t*)calloc(1, sizeof(k_node_t));
    copy_k_list(&test_mem, copy, head);
    EXPECT_EQ(keys_of(copy), keys_of(head));
    EXPECT_NE(copy->next, head->next);
    EXPECT_FLOAT_EQ(test_mem.v, 6 * SIZE_K_NODE);

    // Releasing gives back every entry (heads are not counted); the peak
    // never drops.
    release_k_list(&test_mem, head);
    EXPECT_FLOAT_EQ(test_mem.v, 3 * SIZE_K_NODE);
    release_k_list(&test_mem, copy);
    EXPECT_FLOAT_EQ(test_mem.v, 0);
    EXPECT_FLOAT_EQ(test_mem.peak, 6 * SIZE_K_NODE);
}

// Two bare heads count as no memory, and the copy must not gain an entry from the source's head.
TEST(KList, CopyOfEmptyListAddsNothing)
{
    reset_test_counters();
    k_node_t* empty = make_k_list({});
    k_node_t* copy = make_k_list({});
    copy_k_list(&test_mem, copy, empty);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_FLOAT_EQ(test_mem.v, 0);
    release_k_list(&test_mem, empty);
    release_k_list(&test_mem, copy);
}

TEST(KList, PrintedForms)
{
    // The last 0 is a real keyword and must be printed, unlike the 0 in the head.
    k_node_t* list = make_k_list({5, 230, 0});
    EXPECT_EQ(written_by([&](FILE* fp) { print_k_list(list, fp); }), "5  230  0  \n");
    release_k_list(&test_mem, list);
    list = make_k_list({});
    EXPECT_EQ(written_by([&](FILE* fp) { print_k_list(list, fp); }), "\n");
    release_k_list(&test_mem, list);

    // The point and its coordinates are on the stack, so nothing is released.
    float coord[2] = {103.25f, -36.5f};
    loc_t loc = {2, coord};
    EXPECT_EQ(written_by([&](FILE* fp) { print_loc(&loc, fp); }), "103.2500  -36.5000  \n");
}

