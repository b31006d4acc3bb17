/* A tree file written for data of another dimension: queries take their
 * coordinates from the dataset and the searches read the tree's rectangles,
 * so the two must agree.  The run stops after loading the tree, before any
 * output file is touched. */
#include <gtest/gtest.h>

#include "core_e2e.h"

namespace {

TEST_F(MexoRunTest, LoadedTreeOfAnotherDimensionStopsTheRun)
{
    mexo_run built = run(); /* two-dimensional data: writes tree.txt */
    ASSERT_EQ(built.status, 0) << built.err;
    std::string tree = read_file("tree.txt");
    write_file("result.txt", kOldResult);
    write_file("stat.txt", kOldStat);

    write_file("loc3.txt", "1,0,0,1\n2,10,0,1\n3,0,10,1\n4,10,10,1\n5,5,5,1\n6,2,8,1\n");
    lines_[2] = "3 6 loc3.txt";
    lines_[4] = "1 tree.txt";
    mexo_run r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tree.txt: the tree has dimension 2, but dim is 3.\n");
    EXPECT_NE(r.out.find("Reading IR-Tree ...\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Generating queries"), std::string::npos);
    EXPECT_TRUE(old_outputs_intact());
    EXPECT_EQ(read_file("tree.txt"), tree);
}

} // namespace
