/* bench_tree's working folder and exit status: it makes a --dir that does
 * not exist and removes it at the end, leaves a folder it found (removing
 * only its cells' files), refuses a --dir it cannot make, and ends with
 * status 1 when a row failed. */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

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
