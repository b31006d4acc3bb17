/* A tree write that fails or is stopped leaves the old tree file as it
 * was, byte for byte, and no temporary file beside it (but after SIGKILL,
 * which nothing can catch); a write that completes replaces the file
 * whole, through a symbolic link too. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <set>

#include "core_e2e.h"
#include "mexo_child.h"

namespace {

const char* const kOldTree = "the tree of an earlier run\n";

class TreeReplaceTest : public MexoRunTest {
protected:
    /* Every name in the folder that a run of these tests does not make. */
    static std::set<std::string> strangers()
    {
        static const std::set<std::string> known = {"config.txt", "loc.txt",    "doc.txt",  "tree.txt",
                                                    "out.txt",    "err.txt",    "result.txt", "stat.txt",
                                                    "queries.csv", "old_tree.txt"};
        std::set<std::string> s;
        DIR* d = opendir(".");
        for (struct dirent* e; (e = readdir(d)) != NULL;)
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 && known.count(e->d_name) == 0)
                s.insert(e->d_name);
        closedir(d);
        return s;
    }

    /* A dataset whose tree file takes some milliseconds to write. */
    void use_generated(int n)
    {
        std::string cmd = std::string("'") + GEN_DATASET_BIN + "' --n " + std::to_string(n) +
                          " --keys 1-4 --vocab 500 --seed 3 --loc loc.txt --doc doc.txt";
        ASSERT_EQ(system(cmd.c_str()), 0);
        lines_[2] = "2 " + std::to_string(n) + " loc.txt";
        lines_[5] = "2 1";
        write_file("config.txt", config_text());
    }

    static off_t size_of(const char* path)
    {
        struct stat st;
        return stat(path, &st) == 0 ? st.st_size : -1;
    }

    /* The tree file loads and holds the dataset: a complete tree. */
    bool tree_loads()
    {
        std::string saved = lines_[4];
        lines_[4] = "1 tree.txt";
        mexo_run r = run();
        lines_[4] = saved;
        return r.status == 0 && r.err.empty();
    }
};

/* The file size limit ends the write part way: by its signal, or with a
 * failed write when the signal is ignored (as a full disk fails it). */
TEST_F(TreeReplaceTest, WriteEndedPartWayKeepsTheOldFile)
{
    use_generated(3000);
    struct {
        bool ignore_xfsz;
        int status, signal;
        const char* message;
    } cases[] = {
        {false, -1, SIGXFSZ, ""},
        {true, 1, 0, "Cannot write tree.txt: File too large.\n"},
    };
    for (auto& c : cases) {
        write_file("tree.txt", kOldTree);
        child_setup s;
        s.file_size = 32 << 10; /* the tree of 3000 objects is larger; the logs are smaller */
        s.ignore_xfsz = c.ignore_xfsz;
        child_end e = run_mexo(s);
        EXPECT_EQ(e.status, c.status) << c.ignore_xfsz;
        EXPECT_EQ(e.signal, c.signal) << c.ignore_xfsz;
        EXPECT_EQ(read_file("err.txt"), c.message);
        EXPECT_EQ(read_file("tree.txt"), kOldTree) << c.ignore_xfsz;
        EXPECT_TRUE(strangers().empty()) << c.ignore_xfsz;
        EXPECT_TRUE(old_outputs_intact());
    }
}

/* A signal sent as soon as the write has begun (a new file beside the old
 * one, or the old one changed): whenever it lands, the tree file is the
 * old one byte for byte or the complete new one. */
TEST_F(TreeReplaceTest, SignalDuringTheWrite)
{
    use_generated(200000);
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
        write_file("tree.txt", kOldTree);
        off_t old_size = size_of("tree.txt");
        pid_t pid = start_mexo(child_setup());
        int rc = 0;
        while (strangers().empty() && size_of("tree.txt") == old_size && waitpid(pid, &rc, WNOHANG) == 0)
            usleep(200);
        kill(pid, sig);
        child_end e = wait_mexo(pid);
        std::string tree = read_file("tree.txt");
        if (tree != kOldTree) { /* the signal came after the rename */
            EXPECT_TRUE(tree_loads()) << sig;
            continue;
        }
        EXPECT_EQ(e.signal, sig);
        if (sig != SIGKILL) {
            EXPECT_TRUE(strangers().empty()) << sig;
        }
        for (const std::string& s : strangers())
            remove(s.c_str());
    }
}

/* A complete write replaces the file a symbolic link names and keeps the
 * link; the tree file then loads. */
TEST_F(TreeReplaceTest, CompleteWriteThroughALink)
{
    use_generated(500);
    write_file("old_tree.txt", kOldTree);
    ASSERT_EQ(symlink("old_tree.txt", "tree.txt"), 0);
    mexo_run r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat("tree.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(read_file("old_tree.txt"), kOldTree);
    EXPECT_TRUE(tree_loads());
    EXPECT_TRUE(strangers().empty());
}

} // namespace
