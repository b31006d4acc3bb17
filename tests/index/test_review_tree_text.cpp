/* The tree file's text, character by character, for trees small enough to
 * write out by hand: the header, a leaf root block with a coordinate that
 * fills its whole field, and the identities that tie an inner root to its
 * children. */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "irtree_fixture.h"

namespace {

std::string identity(const void* p, const char* fmt)
{
    char buf[32];
    snprintf(buf, sizeof buf, fmt, (unsigned int)(uintptr_t)p);
    return buf;
}

std::string tree_text()
{
    testing::internal::CaptureStdout();
    print_and_check_tree(0, "unused");
    return testing::internal::GetCapturedStdout();
}

const std::string HEADER_TOP = std::string(50, ' ') + "R-Tree Information\n" +
                               "M\tm\tInner-nodes\tLeaf-nodes\tObjects\tDimension\n";
const std::string TABLE_LINE = "num   level   loc addr              parent\n";

TEST(ReviewTreeText, LeafRootBlockCharacterByCharacter)
{
    /* Keyword 5 only at position 0, keyword 9 at both; coordinates in their
     * shortest exact form; the second object's y of 12345.25 fills all
     * eight characters, so one blank keeps it apart from the covering pair
     * that follows. */
    data_t* d = make_data({{1.5f, -2.25f, {9, 5}}, {3.0f, 12345.25f, {9}}});
    d->obj_v[0].id = 17;
    d->obj_v[1].id = 4;
    build_tree(d);
    std::string want = HEADER_TOP + "32\t20\t0\t\t\t1\t\t2\t2\n\n" + TABLE_LINE +
                       "2     0       0   " + identity(IRTree_v.root, "%-12X") + "      0       \n" +
                       "17                4                 min       max     \n" +
                       "1.5       1.5     3         3       1.5       3       \n" +
                       "-2.25     -2.25   12345.25  12345.25 -2.25     12345.25\n" +
                       "5:\t2147483648\n" +
                       "9:\t3221225472\n" +
                       "-1\n" +
                       "\n";
    EXPECT_EQ(tree_text(), want);
    release_IRTree(0);
    release_data(d);
}

TEST(ReviewTreeText, InnerRootNamesItsChildrenAndTheyNameIt)
{
    data_t* d = make_data(random_points(33, 3, 0, 4));
    build_tree(d);
    node_t* root = IRTree_v.root;
    ASSERT_EQ(root->num, 2);
    node_t* c0 = (node_t*)root->child[0];
    node_t* c1 = (node_t*)root->child[1];
    std::string text = tree_text();
    std::string root_block = "2     1       0   " + identity(root, "%-12X") + "      0       \n" +
                             identity(c0, "%-18X") + identity(c1, "%-18X") + "min       max     \n";
    EXPECT_EQ(text.compare(0, HEADER_TOP.size(), HEADER_TOP), 0);
    EXPECT_NE(text.find("32\t20\t1\t\t\t2\t\t33\t2\n\n" + TABLE_LINE + root_block), std::string::npos);
    char line[96];
    for (node_t* c : {c0, c1}) {
        snprintf(line, sizeof line, "\n\n%-4i  0       %-4i", c->num, c->loc);
        std::string child_line = line + identity(c, "%-12X") + "      " + identity(root, "%-8X") + "\n";
        EXPECT_NE(text.find(child_line), std::string::npos) << child_line;
    }
    /* Three blocks, each closed by the terminator and an empty line. */
    size_t ends = 0;
    for (size_t at = text.find("-1\n\n"); at != std::string::npos; at = text.find("-1\n\n", at + 1))
        ends++;
    EXPECT_EQ(ends, 3u);
    release_IRTree(0);
    release_data(d);
}

} // namespace
