/* Distances and keyword tests of tree nodes: the rectangle a node's
 * distance uses and the words of positions below which query keywords occur. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "bit_operator.h"
#include "fixture_objects.h"
#include "geometry.h"
#include "irtree_fixture.h"
#include "keyword_set.h"
#include "node_relevance.h"
#include "test_tree.h"

namespace {

/* A hand-made tree node: an empty inverted file and arrays of M + 1 entries. */
node_t* make_node(node_t* parent, int loc)
{
    // Zeroed memory makes the node a leaf (level 0) with no entries and a null if_v until a test
    // fills them in.
    node_t* n = (node_t*)calloc(1, sizeof(node_t));
    n->child = (void**)calloc(M + 1, sizeof(void*));
    n->MBRs = (range**)calloc(M + 1, sizeof(range*));
    n->parent = parent;
    n->loc = loc;
    return n;
}

void free_node(node_t* n)
{
    // Only the arrays go; rectangles that MBRs points to stay with the caller, who must free them
    // first.
    free(n->if_v);
    free(n->child);
    free(n->MBRs);
    free(n);
}

struct NodeRelevanceTest : ::testing::Test {
    void SetUp() override
    {
        reset_test_counters();
    }
};

}  // namespace

TEST_F(NodeRelevanceTest, NodeRectangleComesFromTheParent)
{
    node_t* root = make_node(NULL, 0);
    node_t* child = make_node(root, 3);
    root->num = 4;
    root->level = 1;
    for (int i = 0; i < 4; i++) {
        // All four slots hold the same child, so only its loc can tell which rectangle belongs to
        // it.
        root->child[i] = child;
        root->MBRs[i] = make_rect(10.0f * i, 10.0f * i + 1, 0, 1);
    }
    loc_t* l = make_loc(0, 5);
    // Read after make_loc, so that anything charged for the location stays out of the comparison.
    float before = test_mem.v;
    // Slot 3 is [30, 31] x [0, 1]; from (0, 5) the gaps are 30 in x and 5 - 1 = 4 in y.
    EXPECT_EQ(calc_minDist_node(child, l), sqrt(30.0 * 30.0 + 4.0 * 4.0)) << "slot loc = 3 of the parent";
    EXPECT_EQ(test_mem.v, before) << "a non-root node costs no counter";
    // x = 0 lies within [0, 31], which leaves only the gap of 4 in y.
    EXPECT_EQ(calc_minDist_node(root, l), 4.0) << "root: covering rectangle [0, 31] x [0, 1]";
    EXPECT_EQ(test_mem.v, before) << "the root's rectangle, computed for the call, is not counted";
    release_loc(l);
    for (int i = 0; i < 4; i++)
        free(root->MBRs[i]);
    free_node(child);
    free_node(root);
}

TEST_F(NodeRelevanceTest, NodeKeywordBitmaps)
{
    node_t* n = make_node(NULL, 0);
    // Position i is bit 31 - i, counted from the lowest bit, so position 0 is the top bit.
    add_IF_key(n, 3, 0x80000000u); /* child 0 */
    add_IF_key(n, 5, 0x00000003u); /* children 30, 31 */
    add_IF_key(n, 9, 0x00000000u); /* an entry whose word is empty */
    EXPECT_EQ(has_key_node(n, 3), 0x80000000u);
    EXPECT_EQ(has_key_node(n, 9), 0u);
    EXPECT_EQ(has_key_node(n, 4), 0u) << "absent keyword";
    // The expected word is the OR of the query keywords' words: 0x80000000 | 0x3 for {3, 5}, while
    // absent keywords add nothing.
    struct { std::vector<double> keys; unsigned int want; } cases[] = {
        {{3, 5}, 0x80000003u},
        {{5, 7}, 0x00000003u},
        {{7, 8}, 0u},
        {{}, 0u},
    };
    for (auto& c : cases) {
        query_t* q = make_query(0, 0, c.keys);
        EXPECT_EQ(is_relevant_node(n, q), c.want);
        release_query(q);
    }
    // Every bit is already set by keyword 11, so OR-ing in keyword 3 must leave the word
    // unchanged.
    add_IF_key(n, 11, 0xFFFFFFFFu);
    query_t* q = make_query(0, 0, {11, 3});
    EXPECT_EQ(is_relevant_node(n, q), 0xFFFFFFFFu);
    release_query(q);
    free_node(n);
}
