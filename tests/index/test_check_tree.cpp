/* The shared tree checker must notice each kind of damage: every case breaks
 * one invariant of a sound built tree, expects the checker to name it, and
 * undoes the damage, after which the tree must check clean again. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "check_tree.h"
#include "irtree_fixture.h"
#include "test_tree.h"

namespace {

// One way to break the tree and repair it again. The test calls apply with sign 1 to do the damage
// and with -1 to undo it; cases that flip a bit or swap two entries ignore the sign, because doing
// the same thing twice restores the old state.
struct damage {
    const char* why;
    void (*apply)(node_t* root, int sign);
    const char* expect; /* part of the checker's message */
};

node_t* first_child(node_t* n) { return (node_t*)n->child[0]; }

// Follows position 0 down to level 0; a root that is itself a leaf comes back unchanged.
node_t* first_leaf(node_t* n)
{
    while (n->level > 0)
        n = first_child(n);
    return n;
}

TEST(TreeChecker, NamesEachBrokenInvariant)
{
    data_t* d = make_data(random_points(1200, 17, 0, 30));
    build_tree(d);
    ASSERT_EQ(check_tree(test_tree), "");
    // The parent link case writes to a grandchild of the root that must itself be a node, so the
    // root has to be at level 2 or higher.
    ASSERT_GE(test_tree.root->level, 2);
    // Static because the lambdas become plain function pointers and so cannot capture locals;
    // these carry the old value from the damaging call to the undoing one.
    static range* saved_rect;
    static int saved_seq;
    const damage cases[] = {
        {"inverted-file bit of position 0 flipped",
         [](node_t* r, int) { first_leaf(r)->if_v[0].word ^= 1u << 31; }, "has word"},
        {"bit beyond the entries",
         [](node_t* r, int) { first_leaf(r)->if_v[0].word ^= 1u; }, "has word"},
        {"child position", [](node_t* r, int s) { first_child(r)->loc += s; }, "differs from slot"},
        {"child level", [](node_t* r, int s) { first_child(r)->level += s; }, "under parent level"},
        {"parent link",
         [](node_t* r, int s) { first_child(first_child(r))->parent = s > 0 ? r : first_child(r); },
         "parent link wrong"},
        {"stored rectangle", [](node_t* r, int s) { r->MBRs[0][1].min -= (float)s; }, "differs from covering"},
        {"leaf rectangle not shared",
         [](node_t* r, int s) {
             // The replacement holds equal bounds, so only comparing pointers can reveal it.
             // Undoing frees the copy alone and puts the object's own array back.
             node_t* l = first_leaf(r);
             if (s > 0) {
                 saved_rect = l->MBRs[0];
                 l->MBRs[0] = new range[2]{saved_rect[0], saved_rect[1]};
             } else {
                 delete[] l->MBRs[0];
                 l->MBRs[0] = saved_rect;
             }
         },
         "is not the object's"},
        {"inverted-file count", [](node_t* r, int s) { first_leaf(r)->if_n -= s; }, "keywords, subtree has"},
        {"inverted-file keywords out of order",
         [](node_t* r, int) { std::swap(first_leaf(r)->if_v[0], first_leaf(r)->if_v[1]); }, "ascending order"},
        {"inner count", [](node_t*, int s) { test_tree.inner_n += s; }, "inner_n"},
        {"leaf count", [](node_t*, int s) { test_tree.leaf_n += s; }, "leaf_n"},
        {"object count", [](node_t*, int s) { test_tree.obj_n += s; }, "obj_n"},
        {"node number given twice",
         [](node_t* r, int s) {
             if (s > 0)
                 saved_seq = first_child(r)->seq;
             first_child(r)->seq = s > 0 ? first_leaf(r)->seq : saved_seq;
         },
         "given twice"},
        {"object number beyond the count", [](node_t*, int s) { test_tree.obj_seq_n -= s * 1200; }, "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        c.apply(test_tree.root, 1);
        std::string err = check_tree(test_tree);
        // A non-fatal check, so the damage is still undone when the message is not the expected
        // one and later cases start from a sound tree.
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        c.apply(test_tree.root, -1);
        EXPECT_EQ(check_tree(test_tree), "");
    }

    /* An extra keyword that no entry leads to. */
    node_t* leaf = first_leaf(test_tree.root);
    // Copied before the extra key goes in, since the leaf's array is freed below and rebuilt from
    // this copy.
    std::vector<IF_entry_t> kept(leaf->if_v, leaf->if_v + leaf->if_n);
    add_IF_key(leaf, 1e9, 1u << 31);
    EXPECT_NE(check_tree(test_tree).find("keywords, subtree has"), std::string::npos);
    free(leaf->if_v);
    leaf->if_v = NULL;
    leaf->if_n = 0;
    link_IF(leaf, kept);
    EXPECT_EQ(check_tree(test_tree), "");

    /* A node below the minimal fill is reported when fill is checked. */
    IRTree_t one = {2, NULL, 0, 0, 0, 1, {0, 0}, &test_mem, {}, 0, 0, 0};
    CreateNode(&one, one.root);
    node_t* small = one.root;
    // Taking the number from the tree's own counter keeps seq below node_seq_n.
    small->seq = one.node_seq_n++;
    EXPECT_EQ(check_tree(one), "");
    // As a leaf the empty root passed; relabelled as an inner node, its 0 entries fall short of 2.
    small->level = 1;
    EXPECT_NE(check_tree(one).find("fewer than 2"), std::string::npos);
    // Back to a leaf before release, matching how CreateNode made it.
    small->level = 0;
    ReleaseNode(&one, small, 0);

    // The tree goes before the data because its leaf entries point at the dataset's objects.
    release_IRTree(&test_tree, 0);
    release_data(d);
}

} // namespace
