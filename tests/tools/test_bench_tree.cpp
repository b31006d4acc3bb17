/* bench_tree's working folder and exit status: it makes a --dir that does
 * not exist and removes it at the end, leaves a folder it found (removing
 * only its cells' files), refuses a --dir it cannot make, ends with
 * status 1 when a row failed, and the rows of --build-only. */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "core_tmpdir.h"

namespace {

struct bench_run {
    int status;
    std::string out, err;
};

class BenchTree : public TmpDirTest {
protected:
    bench_run bench(const std::string& args)
    {
        std::string cmd = std::string("'") + BENCH_TREE_BIN + "' " + args + " >bt_out.txt 2>bt_err.txt";
        int rc = system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file("bt_out.txt"), read_file("bt_err.txt")};
    }

    static bool exists(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

} // namespace

TEST_F(BenchTree, MakesItsFolderAndRemovesOnlyWhatItMade)
{
    bench_run made = bench("--sizes 500 --profiles gazetteer --dir new_dir");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("\ngazetteer "), std::string::npos) << made.out;
    EXPECT_FALSE(exists("new_dir")) << "a folder bench_tree made is removed";

    ASSERT_EQ(mkdir("mine", 0777), 0);
    write_file("mine/keep.txt", "the user's\n");
    bench_run found = bench("--sizes 500 --profiles gazetteer --dir mine");
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(read_file("mine/keep.txt"), "the user's\n");
    for (const char* f : {"mine/loc_500.txt", "mine/doc_500.txt", "mine/tree_500.txt"})
        EXPECT_FALSE(exists(f)) << f << " is the cell's own file";
}

TEST_F(BenchTree, FailuresEndWithStatusOne)
{
    write_file("a_file", "x\n");
    struct {
        const char* args;
        const char* err;
        bool dir_left; /* whether the --dir exists afterwards */
    } cases[] = {
        {"--sizes 500 --profiles towns --dir rows", "bench_tree: towns at 500 objects failed\n", false},
        {"--sizes 500 --profiles gazetteer --dir a_file", "bench_tree: cannot make --dir a_file: Not a directory.\n",
         true},
        {"--sizes 500 --profiles gazetteer --dir no/such", "bench_tree: cannot make --dir no/such: No such file or "
                                                           "directory.\n",
         false},
    };
    for (auto& c : cases) {
        bench_run r = bench(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(exists("rows")) << "the failed run's own folder is removed all the same";
    EXPECT_EQ(read_file("a_file"), "x\n");
}

/* --build-only 1 fills the load, build and R-tree columns of a row and
 * dashes the write, read and snapshot columns it did not measure; it leaves
 * no file of its cell. */
TEST_F(BenchTree, BuildOnlyRowsDashWhatTheyDoNotMeasure)
{
    ASSERT_EQ(mkdir("cells", 0777), 0);
    bench_run r = bench("--sizes 500 --profiles gazetteer --dir cells --build-only 1");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("\ngazetteer ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string row = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    std::vector<std::string> cols;
    for (size_t i = 0; i < row.size();) {
        size_t j = row.find_first_not_of(' ', i);
        if (j == std::string::npos)
            break;
        size_t k = row.find(' ', j);
        cols.push_back(row.substr(j, k == std::string::npos ? std::string::npos : k - j));
        i = k == std::string::npos ? row.size() : k;
    }
    ASSERT_EQ(cols.size(), 20u) << row;
    EXPECT_EQ(cols[1], "500");
    for (int c : {3, 4, 14, 15, 16, 17, 18})
        EXPECT_NE(cols[c], "-") << "column " << c << " is measured: " << row;
    for (int c : {5, 6, 7, 8, 9, 10, 11, 12, 13, 19})
        EXPECT_EQ(cols[c], "-") << "column " << c << " is not: " << row;
    for (const char* f : {"cells/loc_500.txt", "cells/doc_500.txt", "cells/tree_500.txt"})
        EXPECT_FALSE(exists(f)) << f << " is the cell's own file";
}
