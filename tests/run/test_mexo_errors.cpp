/* End-to-end error stops: each prints its message on its stream, exits with
 * status 1 and leaves the previous run's result.txt and stat.txt (and the
 * tree file) untouched. */
#include <gtest/gtest.h>

#include "core_e2e.h"

TEST_F(MexoRunTest, ConfigurationErrors)
{
    const std::string long_path(300, 'q');
    struct {
        int line; // index into lines_
        std::string text, message;
    } cases[] = {
        {6, "0", "config.txt: item 13 (high) is missing.\n"}, // the seed line is dropped too
        {1, "x", "config.txt: item 2 (alg_opt) is not an integer: \"x\".\n"},
        {2, "2 6 " + long_path, "config.txt: item 5 (loc_file) is longer than 255 characters.\n"},
        {3, "9 " + long_path, "config.txt: item 7 (doc_file) is longer than 255 characters.\n"},
        {4, "0 " + long_path, "config.txt: item 9 (tree_file) is longer than 255 characters.\n"},
        {2, "0 6 loc.txt", "config.txt: dim must be at least 1, not 0.\n"},
        {2, "2 -6 loc.txt", "config.txt: obj_n must not be negative, not -6.\n"},
        {4, "2 tree.txt", "config.txt: tree_tag must be 0 (build) or 1 (load), not 2.\n"},
        {4, "-1 tree.txt", "config.txt: tree_tag must be 0 (build) or 1 (load), not -1.\n"},
        {5, "-2 3", "config.txt: q_key_n must not be negative, not -2.\n"},
        {5, "2 -3", "config.txt: q_set_size must not be negative, not -3.\n"},
        {1, "33", "config.txt: alg_opt 33 is not an algorithm number; the numbers are "
                  "1 2 3 4 5 6 7 8 9 32 52 82.\n"},
    };
    for (auto& c : cases) {
        std::string saved = lines_[c.line];
        lines_[c.line] = c.text;
        std::string seed = lines_[7];
        if (c.line == 6)
            lines_[7] = "";
        mexo_run r = run();
        lines_[7] = seed;
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "Reading configuration ...\n") << c.message;
        EXPECT_TRUE(old_outputs_intact()) << c.message;
        EXPECT_EQ(read_file("tree.txt"), "<missing>") << c.message;
        lines_[c.line] = saved;
    }
}

TEST_F(MexoRunTest, MissingConfigFile)
{
    mexo_run r = run_as_is();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The mexo_config file cannot be opened.\n");
    EXPECT_TRUE(old_outputs_intact());
}

TEST_F(MexoRunTest, UndefinedCostMeasureStopsBeforeReadingData)
{
    for (const char* measure : {"0", "9", "-1"}) {
        lines_[0] = measure;
        remove("loc.txt"); // would be an error if the data were read
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << measure;
        EXPECT_EQ(r.out, "Reading configuration ...\nCost measurement undefined\nExiting now...\n") << measure;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(old_outputs_intact());
    }
}

TEST_F(MexoRunTest, DataFileErrors)
{
    struct {
        const char *loc, *doc, *message;
    } cases[] = {
        {NULL, "1\n", "Cannot open the loc file.\n"},
        {"1,0,0\n2,0,0\n3,0,0\n4,0,0\n5,0,0\n6,0,0\n", NULL, "Cannot open the doc file.\n"},
        {"1,0,0\n2,0,0\n", "1\n", "loc.txt: 2 records found, but obj_n is 6.\n"},
        {"1,0,0\n2,0,0\n3,0,0\n4,0,0\n5,0,0\n6,0,0\n", "1\n2\n3\n", "doc.txt: 3 records found, but obj_n is 6.\n"},
        {"1,0,0\n2,0,0\n3,0,0\n4,0,0\n5,0,0\nsix,0,0\n", "1\n", "loc.txt: record 6: the id is not a number.\n"},
        {"1,0,0\n2,0,0\n3,a,0\n", "1\n", "loc.txt: record 3: a coordinate is missing or not a number.\n"},
        {"1,0,0\n2,0,0\n3,0,0\n4,0,0\n5,0,0\n6,0,0\n", "1\n2\n3,-4\n4\n5\n6\n",
         "doc.txt: record 3: a keyword id is negative or too large.\n"},
    };
    for (auto& c : cases) {
        remove("loc.txt");
        remove("doc.txt");
        if (c.loc)
            write_file("loc.txt", c.loc);
        if (c.doc)
            write_file("doc.txt", c.doc);
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_TRUE(contains(r.out, "The max measurement:\nReading data ...\n")) << r.out;
        EXPECT_FALSE(contains(r.out, "#obj:")) << c.message;
        EXPECT_TRUE(old_outputs_intact()) << c.message;
        EXPECT_EQ(read_file("tree.txt"), "<missing>") << c.message;
    }
}

TEST_F(MexoRunTest, LoadingReportsCounts)
{
    lines_[5] = "2 0";
    mexo_run r = run();
    EXPECT_TRUE(contains(r.out, "Reading configuration ...\nThe max measurement:\nReading data ...\n"
                                "0\t1\n#obj:6\n#key (in hashmap):9\n"))
        << r.out;
}

/* A tree file written for data of another dimension: queries take their
 * coordinates from the dataset and the searches read the tree's rectangles,
 * so the two must agree.  The run stops after loading the tree, before any
 * output file is touched. */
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
