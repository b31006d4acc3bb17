/* End-to-end error stops: each prints its message on its stream, exits with
 * status 1 and leaves the previous run's result.txt and stat.txt (and the
 * tree file) untouched. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core_e2e.h"
#include "result_file.h"

// Runs the whole program against small files and checks its exit status, both streams and the
// files left behind. The entries of lines_ are the configuration: a test edits them or the data
// files, then calls run(), while run_as_is() starts the program with whatever config.txt is there.
// The tests follow the program's own order, from configuration through data, workload checks and
// tree to standard output, and expect later steps to leave no trace. Tests of a saved tree first
// need a successful run that writes tree.txt, and then switch lines_[4] to loading it.
TEST_F(MexoRunTest, ConfigurationErrors)
{
    // 300 characters, past the 255 that the messages give as the limit for each of the three file
    // names.
    const std::string long_path(300, 'q');
    // Messages number the items across lines, not the lines: index 2, "2 6 loc.txt", holds items 3
    // to 5, and index 4 holds items 8 and 9. A replacement line must therefore keep its other
    // items valid, or an earlier one would be reported instead.
    struct {
        int line; // index into lines_
        std::string text, message;
    } cases[] = {
        {6, "0", "config.txt: item 13 (high) is missing.\n"}, // the seed line is dropped too
        {1, "x", "config.txt: item 2 (alg_opt) is not an integer: \"x\".\n"},
        {1, "99999999999", "config.txt: item 2 (alg_opt) is an integer beyond the range of an int: \"99999999999\".\n"},
        {7, "4294967295", "config.txt: item 14 (seed) is an integer beyond the range of an int: \"4294967295\".\n"},
        {7, "0x1p3", "config.txt: item 14 (seed) is not an integer: \"0x1p3\".\n"},
        {2, "2 6 " + long_path, "config.txt: item 5 (loc_file) is longer than 255 characters.\n"},
        {3, "9 " + long_path, "config.txt: item 7 (doc_file) is longer than 255 characters.\n"},
        {4, "0 " + long_path, "config.txt: item 9 (tree_file) is longer than 255 characters.\n"},
        {2, "0 6 loc.txt", "config.txt: dim must be at least 1, not 0.\n"},
        {2, "2 -6 loc.txt", "config.txt: obj_n must be at least 1, not -6.\n"},
        {2, "2 0 loc.txt", "config.txt: obj_n must be at least 1, not 0.\n"},
        {4, "0 loc.txt", "config.txt: tree_file \"loc.txt\" is the location file.\n"},
        {4, "0 ./doc.txt", "config.txt: tree_file \"./doc.txt\" is the keyword file.\n"},
        {6, "60 40", "config.txt: low (60) must not exceed high (40).\n"},
        {6, "0 101", "config.txt: high must be 0 to 100, not 101.\n"},
        {6, "-5 100", "config.txt: low must be 0 to 100, not -5.\n"},
        {7, "5 garbage more", "config.txt: item 15 (after the seed) is more than the file may hold: \"garbage\".\n"},
        {4, "3 tree.txt", "config.txt: tree_tag must be 0 (build), 1 (load) or 2 (load its snapshot), not 3.\n"},
        {4, "-1 tree.txt", "config.txt: tree_tag must be 0 (build), 1 (load) or 2 (load its snapshot), not -1.\n"},
        {5, "-2 3", "config.txt: q_key_n must be at least 1, not -2.\n"},
        {5, "0 3", "config.txt: q_key_n must be at least 1, not 0.\n"},
        {5, "2 -3", "config.txt: q_set_size must not be negative, not -3.\n"},
        {1, "33", "config.txt: alg_opt 33 is not an algorithm number; the numbers are "
                  "1 2 3 4 5 6 7 8 9 10 32 52 82.\n"},
    };
    for (auto& c : cases) {
        // Each case starts from the valid configuration, so the changed line is put back at the
        // end of the round.
        std::string saved = lines_[c.line];
        lines_[c.line] = c.text;
        std::string seed = lines_[7];
        if (c.line == 6)
            lines_[7] = "";
        mexo_run r = run();
        lines_[7] = seed;
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        // Nothing may follow the first progress line: the configuration is rejected before the
        // measure is announced or data is read.
        EXPECT_EQ(r.out, "Reading configuration ...\n") << c.message;
        EXPECT_TRUE(old_outputs_intact()) << c.message;
        // read_file gives "<missing>" for a file that does not exist, so this shows that no tree
        // was written.
        EXPECT_EQ(read_file("tree.txt"), "<missing>") << c.message;
        // Matters most for the case that names loc.txt as the tree file with tree_tag 0: a build
        // would write the tree over the locations.
        EXPECT_EQ(read_file("loc.txt"), "1,0,0\n2,10,0\n3,0,10\n4,10,10\n5,5,5\n6,2,8\n") << c.message;
        lines_[c.line] = saved;
    }
}

TEST_F(MexoRunTest, MissingConfigFile)
{
    mexo_run r = run_as_is();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The mexo_config file cannot be opened: config.txt: No such file or directory.\n");
    EXPECT_TRUE(old_outputs_intact());
    // On Linux, opening a directory for reading succeeds and only the reads fail, so the directory
    // needs a message of its own.
    ASSERT_EQ(mkdir("config.txt", 0755), 0); // not read as a file without items
    r = run_as_is();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The mexo_config file cannot be opened: config.txt is a directory.\n");
    EXPECT_TRUE(old_outputs_intact());
}

TEST_F(MexoRunTest, UndefinedCostMeasureStopsBeforeReadingData)
{
    // 0 and 9 lie just outside the accepted range 1 to 8.
    for (const char* measure : {"0", "9", "-1"}) {
        lines_[0] = measure;
        remove("loc.txt"); // would be an error if the data were read
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << measure;
        // The undefined measure is announced on standard output as well; the message naming the
        // item and its value goes to the error stream.
        EXPECT_EQ(r.out, "Reading configuration ...\nCost measurement undefined\nExiting now...\n") << measure;
        EXPECT_EQ(r.err, std::string("config.txt: item 1 (cost_measure) must be 1 to 8, not ") + measure + ".\n");
        EXPECT_TRUE(old_outputs_intact());
    }
}

TEST_F(MexoRunTest, DataFileErrors)
{
    // NULL leaves that file absent. Cases with a faulty loc.txt pair it with a one-record doc.txt
    // that would fail too, so they also fix that locations are reported first. On the coordinate
    // limit: points at +c and -c in two dimensions are 8c² apart when squared, which reaches the
    // largest float, about 3.4e38, at c = 6.52e18.
    struct {
        const char *loc, *doc, *message;
    } cases[] = {
        {NULL, "1\n", "Cannot open the loc file loc.txt: No such file or directory.\n"},
        {"1,0,0\n2,0,0\n3,0,0\n4,0,0\n5,0,0\n6,0,0\n", NULL, "Cannot open the doc file doc.txt: No such file or directory.\n"},
        {"1,0,0\n2,0,0\n", "1\n", "loc.txt: 2 records found, but obj_n is 6.\n"},
        {"1,0,0\n2,0,0\n3,0,0\n4,0,0\n5,0,0\n6,0,0\n", "1\n2\n3\n", "doc.txt: 3 records found, but obj_n is 6.\n"},
        {"1,0,0\n2,0,0\n3,0,0\n4,0,0\n5,0,0\nsix,0,0\n", "1\n", "loc.txt: record 6: the id is not a number.\n"},
        {"1,0,0\n2,0,0\n3,a,0\n", "1\n", "loc.txt: record 3: a coordinate is missing or not a number.\n"},
        // finite, but squared differences of such coordinates are infinite in float
        {"1,0,0\n2,0,0\n3,2e38,-2e38\n4,0,0\n5,0,0\n6,0,0\n", "1\n",
         "loc.txt: record 3: coordinate 1 is 2e+38, beyond 6.52191e+18, where squared distances overflow.\n"},
        {"1,0,0\n2,0,0\n3,0,0\n4,0,0\n5,0,0\n6,0,0\n", "1\n2\n3,-4\n4\n5\n6\n",
         "doc.txt: record 3: a keyword id is negative or too large.\n"},
    };
    for (auto& c : cases) {
        // Files of the previous case would otherwise remain and hide a missing one.
        remove("loc.txt");
        remove("doc.txt");
        if (c.loc)
            write_file("loc.txt", c.loc);
        if (c.doc)
            write_file("doc.txt", c.doc);
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        // The configuration was accepted and reading began; the "#obj:" count, printed once the
        // data is loaded, must not appear.
        EXPECT_TRUE(contains(r.out, "The max measurement:\nReading data ...\n")) << r.out;
        EXPECT_FALSE(contains(r.out, "#obj:")) << c.message;
        EXPECT_TRUE(old_outputs_intact()) << c.message;
        EXPECT_EQ(read_file("tree.txt"), "<missing>") << c.message;
    }
}

/* Checks made on the dataset before the tree step: no tree file, no output. */
TEST_F(MexoRunTest, WorkloadErrorsStopBeforeTheTreeStep)
{
    // The dataset has 9 distinct keywords, so 10 per query cannot be met even by the full window,
    // and the window 0 to 0 holds a single one. In the last case the records have ids only; the
    // message must then name doc.txt rather than the window.
    struct {
        const char *window, *keys, *doc, *message;
    } cases[] = {
        {"0 100", "10 3", NULL, "Insufficient keywords! config.txt: q_key_n is 10, but the keyword window 0 to 100 holds 9 of the 9.\n"},
        {"0 0", "2 3", NULL, "Insufficient keywords! config.txt: q_key_n is 2, but the keyword window 0 to 0 holds 1 of the 9.\n"},
        {"0 100", "1 3", "1\n2\n3\n4\n5\n6\n", "doc.txt: no record holds a keyword, so no query can be drawn.\n"},
    };
    for (auto& c : cases) {
        lines_[6] = c.window;
        lines_[5] = c.keys;
        // The replaced doc.txt is not put back, so a case with its own must come after those that
        // use the fixture's.
        if (c.doc != NULL)
            write_file("doc.txt", c.doc);
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_TRUE(contains(r.out, "#obj:6\n")) << r.out;
        EXPECT_FALSE(contains(r.out, "Building IR-tree")) << c.message;
        EXPECT_TRUE(old_outputs_intact()) << c.message;
        EXPECT_EQ(read_file("tree.txt"), "<missing>") << c.message;
    }
}

/* A saved tree that does not hold the dataset of the run stops it before
 * any output, naming the tree file, the node and entry, the object and what
 * differs; so does a damaged tree file. */
TEST_F(MexoRunTest, TreeFileAgainstTheDataset)
{
    // With no queries to answer, this run serves only to build and save the tree.
    lines_[5] = "2 0";
    ASSERT_EQ(run().status, 0);
    const std::string tree = read_file("tree.txt");
    // The same data the tree was built from. Each case changes one part and keeps the rest, so
    // that just one difference can be reported.
    const std::string loc = "1,0,0\n2,10,0\n3,0,10\n4,10,10\n5,5,5\n6,2,8\n";
    const std::string doc = "1,1,2\n2,2,3\n3,3,4\n4,4,5,1\n5,6,7\n6,8,9,1\n";
    std::vector<std::string> tree_lines = lines_of(tree);
    /* The leaf's entry line names object 1 in place of object 6. */
    std::string twice;
    for (size_t i = 0; i < tree_lines.size(); i++) {
        std::string l = tree_lines[i];
        // The space in the pattern makes it match a number ending in 6. If the line held none,
        // replace would throw std::out_of_range, so the case cannot go on with an unchanged tree.
        if (i == 6)
            l.replace(l.find("6 "), 1, "1");
        twice += l + "\n";
    }
    struct {
        std::string why, loc, doc, obj_n_line, tree, message;
    } cases[] = {
        {"keyword 99 in place of 7", loc, "1,1,2\n2,2,3\n3,3,4\n4,4,5,1\n5,6,99\n6,8,9,1\n", "2 6 loc.txt", tree,
         "tree.txt: node 1, entry 5: object 5 has other keywords than in doc.txt.\n"},
        {"one keyword more", loc, "1,1,2,3\n2,2,3\n3,3,4\n4,4,5,1\n5,6,7\n6,8,9,1\n", "2 6 loc.txt", tree,
         "tree.txt: node 1, entry 1: object 1 has other keywords than in doc.txt.\n"},
        {"one keyword fewer", loc, "1,1,2\n2,2,3\n3,3,4\n4,4,5,1\n5,7\n6,8,9,1\n", "2 6 loc.txt", tree,
         "tree.txt: node 1, entry 5: object 5 has other keywords than in doc.txt.\n"},
        {"a keyword repeated in place of another", loc, "1,1,2\n2,2,3\n3,3,4\n4,4,5,1\n5,7,7\n6,8,9,1\n",
         "2 6 loc.txt", tree, "tree.txt: node 1, entry 5: object 5 has other keywords than in doc.txt.\n"},
        {"moved object", "1,0,0\n2,10,0.5\n3,0,10\n4,10,10\n5,5,5\n6,2,8\n", doc, "2 6 loc.txt", tree,
         "tree.txt: node 1, entry 2: object 2 has another location than in loc.txt.\n"},
        {"other id", "1,0,0\n2,10,0\n3,0,10\n4,10,10\n5,5,5\n16,2,8\n", "1,1,2\n2,2,3\n3,3,4\n4,4,5,1\n5,6,7\n16,8,9,1\n",
         "2 6 loc.txt", tree, "tree.txt: node 1, entry 6: object 6 is not in loc.txt.\n"},
        {"fewer objects", loc, doc, "2 5 loc.txt", tree, "tree.txt: the tree holds 6 objects, but obj_n is 5.\n"},
        {"other dimension", "1,0,0,0\n2,10,0,0\n3,0,10,0\n4,10,10,0\n5,5,5,0\n6,2,8,0\n", doc, "3 6 loc.txt", tree,
         "tree.txt: the tree has dimension 2, but dim is 3.\n"},
        {"object stored twice", loc, doc, "2 6 loc.txt",
         twice,
         "tree.txt: node 1, entry 6: object 1 is stored twice, but is once in loc.txt.\n"},
        {"header counts", loc, doc, "2 6 loc.txt", "",
         "Damaged tree file tree.txt: the header gives 7 inner nodes, 9 leaves and 5000 objects, but the blocks hold 0, "
         "1 and 6.\n"},
    };
    for (auto& c : cases) {
        write_file("loc.txt", c.loc);
        write_file("doc.txt", c.doc);
        std::string t = c.tree;
        // An empty tree text marks the header case: the counts become 7, 9 and 5000, while the
        // blocks still hold 0 inner nodes, 1 leaf and 6 objects.
        if (t.empty()) {
            std::vector<std::string> l = tree_lines;
            l[2] = "32\t20\t7\t\t\t9\t\t5000\t2";
            for (const std::string& line : l)
                t += line + "\n";
        }
        write_file("tree.txt", t);
        // With obj_n 5 the sixth record of the data files is no error; the tree's object count is
        // what stops the run.
        lines_[2] = c.obj_n_line;
        lines_[4] = "1 tree.txt";
        // Queries are asked for here, so the missing "Query #" below shows that the run stopped
        // before them.
        lines_[5] = "1 3";
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << c.why;
        EXPECT_EQ(r.err, c.message) << c.why;
        EXPECT_TRUE(contains(r.out, "Reading IR-Tree ...\n")) << c.why;
        EXPECT_FALSE(contains(r.out, "Query #")) << c.why;
        EXPECT_TRUE(old_outputs_intact()) << c.why;
        EXPECT_EQ(read_file("tree.txt"), t) << c.why;
    }
}

/* A saved tree holds each object's keywords as a set: the dataset's lines
 * match it in any order and with repeats, for a short list and for one of
 * 70 keywords; a keyword left out of the long list is named. */
TEST_F(MexoRunTest, SavedKeywordsMatchTheDatasetAsSets)
{
    std::string many, shuffled, one_left_out;
    for (int k = 0; k < 70; k++) {
        many += "," + std::to_string(10 + k);
        // 37 and 70 share no factor, so k * 37 % 70 takes each value from 0 to 69 once: k = 1
        // gives 47, k = 2 gives 14. Every ninth step adds keyword 10 again, as a repeat.
        shuffled += "," + std::to_string(10 + (k * 37) % 70) + (k % 9 == 0 ? ",10" : "");
        // Leaves out keyword 43.
        if (k != 33)
            one_left_out += "," + std::to_string(10 + k);
    }
    const std::string head = "1,1,2\n2,2,3\n3,3,4\n4,4,5,1\n";
    write_file("doc.txt", head + "5,6,7\n6" + many + "\n");
    lines_[5] = "2 1";
    ASSERT_EQ(run().status, 0);
    struct {
        std::string why, doc, err;
    } cases[] = {
        {"other order, repeats", "1,2,1,2\n2,3,2\n3,4,3,3\n4,1,5,4,1\n5,7,6,7\n6" + shuffled + "\n", ""},
        {"one of 70 left out", head + "5,6,7\n6" + one_left_out + "\n",
         "tree.txt: node 1, entry 6: object 6 has other keywords than in doc.txt.\n"},
    };
    lines_[4] = "1 tree.txt";
    for (auto& c : cases) {
        write_file("doc.txt", c.doc);
        mexo_run r = run();
        // An empty expected message stands for success: status 0 and a first query.
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.why;
        EXPECT_EQ(r.err, c.err) << c.why;
        EXPECT_EQ(contains(r.out, "Query #1 ...\n"), c.err.empty()) << c.why;
    }
}

TEST_F(MexoRunTest, LoadingReportsCounts)
{
    // No queries are needed, as the counts are printed on loading.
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
    // The building run replaced both files, so the old texts are put back for old_outputs_intact
    // to compare.
    write_file("result.txt", kOldResult);
    write_file("stat.txt", kOldStat);

    // The same ids and points with a third coordinate added, so only the dimension differs from
    // the tree.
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

/* Standard output on a full device: the run and every flag end with
 * status 1 and say so, whatever else went right. */
TEST_F(MexoRunTest, FullStandardOutputFailsTheRun)
{
    // The command below bypasses run(), so the configuration has to be written here.
    write_file("config.txt", config_text());
    for (const char* args : {"", "--list-algorithms", "--help", "--version"}) {
        // Writes to /dev/full fail with "No space left on device"; the error stream goes to a file
        // so that it can still be read.
        std::string cmd = std::string("'") + MEXO_BIN + "' " + args + " >/dev/full 2>err.txt";
        int rc = system(cmd.c_str());
        // system returns a wait status; the exit code in it is valid only if the shell ended
        // normally.
        ASSERT_TRUE(WIFEXITED(rc)) << args;
        EXPECT_EQ(WEXITSTATUS(rc), 1) << args;
        EXPECT_EQ(read_file("err.txt"), args[0] == '\0' ? "Cannot write standard output: a line could not be written.\n"
                                                         : "Cannot write standard output: No space left on device.\n")
            << args;
    }
}
