/* The run's files before anything is written: an output that is an input
 * or another output, by name, by hard link or by symbolic link, is refused
 * with the data untouched; a second run in a folder whose outputs another
 * run holds stops at once. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core_e2e.h"

namespace {

class RunFilesTest : public MexoRunTest {
protected:
    const std::string loc_ = "1,0,0\n2,10,0\n3,0,10\n4,10,10\n5,5,5\n6,2,8\n";
    const std::string doc_ = "1,1,2\n2,2,3\n3,3,4\n4,4,5,1\n5,6,7\n6,8,9,1\n";
};

TEST_F(RunFilesTest, AnOutputOnAnInputIsRefused)
{
    struct {
        const char *loc, *doc, *tree; /* the config's file names */
        const char* link;             /* "s:a>b" a symbolic link a to b, "h:a>b" a hard link, or "" */
        const char* message;
    } cases[] = {
        {"result.txt", "doc.txt", "0 tree.txt", "", "result.txt is the location file"},
        {"loc.txt", "queries.csv", "0 tree.txt", "", "queries.csv is the keyword file"},
        {"loc.txt", "doc.txt", "0 tree.txt", "s:stat.txt>loc.txt", "stat.txt is the location file"},
        {"loc.txt", "doc.txt", "0 tree.txt", "h:result.txt>doc.txt", "result.txt is the keyword file"},
        {"loc.txt", "doc.txt", "0 tree.txt", "s:queries.csv>config.txt", "queries.csv is the configuration file"},
        {"loc.txt", "doc.txt", "0 ./result.txt", "", "result.txt is the same file as tree_file \"./result.txt\""},
        {"loc.txt", "doc.txt", "0 t.txt", "s:t.txt>stat.txt", "stat.txt is the same file as tree_file \"t.txt\""},
        {"loc.txt", "doc.txt", "0 tree.txt", "s:stat.txt>result.txt", "stat.txt is the same file as result.txt"},
        {"loc.txt", "doc.txt", "1 stat.txt", "", "stat.txt is the tree file"},
        {"loc.txt", "doc.txt", "0 doc_link.txt", "s:doc_link.txt>doc.txt", "tree_file \"doc_link.txt\" is the keyword file"},
    };
    for (auto& c : cases) {
        for (const char* f : {"loc.txt", "doc.txt", "result.txt", "stat.txt", "queries.csv", "t.txt", "doc_link.txt"})
            remove(f);
        write_file(c.loc, loc_);
        write_file(c.doc, doc_);
        lines_[2] = std::string("2 6 ") + c.loc;
        lines_[3] = std::string("9 ") + c.doc;
        lines_[4] = c.tree;
        write_file("config.txt", config_text());
        std::string link = c.link;
        if (!link.empty()) {
            std::string from = link.substr(2, link.find('>') - 2), to = link.substr(link.find('>') + 1);
            remove(from.c_str());
            ASSERT_EQ(link[0] == 's' ? symlink(to.c_str(), from.c_str()) : ::link(to.c_str(), from.c_str()), 0);
        }
        std::string config = read_file("config.txt");
        mexo_run r = run_as_is();
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, std::string("config.txt: ") + c.message + ".\n");
        EXPECT_EQ(r.out, "Reading configuration ...\n") << c.message;
        EXPECT_EQ(read_file(c.loc), loc_) << c.message;
        EXPECT_EQ(read_file(c.doc), doc_) << c.message;
        EXPECT_EQ(read_file("config.txt"), config) << c.message;
        EXPECT_EQ(read_file("tree.txt"), "<missing>") << c.message;
    }
}

/* The lock a first run holds on the folder: a second run stops at once,
 * naming the folder, and writes nothing; once the lock is free, runs go
 * ahead. */
TEST_F(RunFilesTest, ASecondRunInTheFolderStops)
{
    write_file("config.txt", config_text());
    int fd = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    mexo_run second = run_as_is();
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "Another run is using the folder " + dir_ + "; this run stops.\n");
    EXPECT_TRUE(old_outputs_intact());
    EXPECT_EQ(read_file("tree.txt"), "<missing>");
    EXPECT_EQ(read_file("queries.csv"), "<missing>");
    close(fd);
    mexo_run next = run_as_is();
    EXPECT_EQ(next.status, 0) << next.err;
}

} // namespace
