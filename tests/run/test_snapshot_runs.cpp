/* Runs with tree_tag 2 against runs with tree_tag 1 on the same files: the
 * run that makes the snapshot and the runs that use it print, answer and
 * count alike (CPU times aside); a snapshot of data or a tree that changed
 * since, in time or in contents alone, is made again, or the run refused
 * when the tree no longer holds the data; a damaged, truncated or foreign
 * snapshot stops the run with a message and touches nothing; a snapshot
 * that cannot be written leaves the old one whole. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core_e2e.h"
#include "result_file.h"

namespace {

std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string x; std::getline(in, x, ',');)
        f.push_back(x);
    return f;
}

/* queries.csv without the columns whose names start with "cpu". */
std::string without_cpu_columns(const std::vector<std::string>& L)
{
    std::string s;
    std::vector<std::string> names = L.empty() ? std::vector<std::string>() : fields_of(L[0]);
    for (const std::string& line : L) {
        std::vector<std::string> f = fields_of(line);
        for (size_t c = 0; c < f.size(); c++)
            if (c >= names.size() || names[c].rfind("cpu", 0) != 0)
                s += f[c] + ",";
        s += "\n";
    }
    return s;
}

/* Output text without its CPU times: result.txt and standard output lose
 * their "Time: " lines, stat.txt its two time lines, queries.csv its CPU
 * columns. */
std::string untimed(const std::string& text, const std::string& kind)
{
    std::vector<std::string> L = lines_of(text);
    if (kind == "csv")
        return without_cpu_columns(L);
    std::string s;
    for (size_t i = 0; i < L.size(); i++) {
        if (kind == "stat" && (i == 2 || i == 3))
            continue;
        if (kind != "stat" && L[i].rfind("Time: ", 0) == 0)
            continue;
        s += L[i] + "\n";
    }
    return s;
}

struct outputs {
    int status;
    std::string out, err, result, stat, rows;
    bool operator==(const outputs& o) const
    {
        return status == o.status && out == o.out && err == o.err && result == o.result && stat == o.stat &&
               rows == o.rows;
    }
};

std::ostream& operator<<(std::ostream& os, const outputs& o)
{
    return os << "status " << o.status << "\n" << o.err << o.out << o.result << o.stat << o.rows;
}

std::vector<std::string> names_starting(const std::string& prefix)
{
    std::vector<std::string> names;
    DIR* dir = opendir(".");
    for (dirent* e = dir != NULL ? readdir(dir) : NULL; e != NULL; e = readdir(dir))
        if (std::string(e->d_name).rfind(prefix, 0) == 0)
            names.push_back(e->d_name);
    if (dir != NULL)
        closedir(dir);
    return names;
}

ino_t inode_of(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 ? st.st_ino : 0;
}

/* Sets the file's modification time back to what it was. */
void keep_mtime(const char* path, const struct timespec& t)
{
    struct timespec times[2] = {t, t};
    utimensat(AT_FDCWD, path, times, 0);
}

struct timespec mtime_of(const char* path)
{
    struct stat st;
    stat(path, &st);
    return st.st_mtim;
}

class SnapshotRunTest : public MexoRunTest {
protected:
    void SetUp() override
    {
        MexoRunTest::SetUp();
        std::string cmd = std::string("'") + GEN_DATASET_BIN +
                          "' --profile gazetteer --n 3000 --seed 11 --loc loc.txt --doc doc.txt > /dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0);
        lines_[0] = "1";
        lines_[1] = "1";
        lines_[2] = "2 3000 loc.txt";
        lines_[5] = "4 6";
        lines_[6] = "10 60";
        ASSERT_EQ(run().status, 0) << "the tree is built";
    }

    outputs run_tag(int tag)
    {
        lines_[4] = std::to_string(tag) + " tree.txt";
        mexo_run r = run();
        return {r.status, untimed(r.out, "out"), r.err, untimed(read_file("result.txt"), "result"),
                untimed(read_file("stat.txt"), "stat"), untimed(read_file("queries.csv"), "csv")};
    }
};

} // namespace

TEST_F(SnapshotRunTest, MadeAndUsedSnapshotsAnswerAsTheTreeFile)
{
    struct {
        const char *measure, *alg;
    } cases[] = {{"1", "1"}, {"3", "2"}, {"2", "4"}, {"7", "5"}, {"1", "6"},
                 {"8", "7"}, {"3", "8"}, {"5", "32"}, {"6", "52"}, {"3", "82"}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::string("algorithm ") + c.alg);
        lines_[0] = c.measure;
        lines_[1] = c.alg;
        outputs text = run_tag(1);
        ASSERT_EQ(text.status, 0) << text.err;
        remove("tree.txt.snap");
        outputs made = run_tag(2);
        ino_t snap = inode_of("tree.txt.snap");
        ASSERT_NE(snap, 0u) << "the snapshot is made";
        outputs used = run_tag(2);
        EXPECT_EQ(inode_of("tree.txt.snap"), snap) << "the snapshot is used, not made again";
        EXPECT_EQ(made, text);
        EXPECT_EQ(used, text);
    }
}

/* A change of time alone, or of contents alone (same size, time set back),
 * makes the snapshot stale; a keyword file that no longer matches the tree
 * then refuses the run as a tree_tag 1 run does. */
TEST_F(SnapshotRunTest, ChangedFilesMakeTheSnapshotAgainOrRefuseTheRun)
{
    const std::string loc = read_file("loc.txt"), doc = read_file("doc.txt"), tree = read_file("tree.txt");
    /* A keyword of the first record swapped for another of the same length. */
    std::string doc_other = doc;
    size_t comma = doc_other.find(',');
    doc_other[comma + 1] = doc_other[comma + 1] == '1' ? '2' : '1';
    struct {
        const char* why;
        const char* file;
        std::string text;
        bool time_kept;
        bool answers; /* the run answers; otherwise it is refused */
    } cases[] = {
        {"location file touched", "loc.txt", loc, false, true},
        {"tree file touched", "tree.txt", tree, false, true},
        {"keyword file of other contents, time kept", "doc.txt", doc_other, true, false},
        {"keyword file of other contents", "doc.txt", doc_other, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.why);
        outputs text = run_tag(1);
        run_tag(2);
        ino_t snap = inode_of("tree.txt.snap");
        struct timespec t = mtime_of(c.file);
        usleep(20000);
        write_file(c.file, c.text);
        if (c.time_kept)
            keep_mtime(c.file, t);
        outputs again = run_tag(2);
        outputs text_again = run_tag(1);
        EXPECT_EQ(again, text_again);
        if (c.answers) {
            EXPECT_EQ(again, text);
            EXPECT_NE(inode_of("tree.txt.snap"), snap) << "made again";
        } else {
            EXPECT_EQ(again.status, 1);
            EXPECT_TRUE(contains(again.err, "tree.txt: node ")) << again.err;
            EXPECT_EQ(inode_of("tree.txt.snap"), snap) << "left alone";
        }
        write_file("loc.txt", loc);
        write_file("doc.txt", doc);
        write_file("tree.txt", tree);
    }
}

TEST_F(SnapshotRunTest, DamagedSnapshotsStopTheRunAndTouchNothing)
{
    run_tag(2);
    const std::string whole = read_file("tree.txt.snap");
    std::string flipped_header = whole, flipped_body = whole;
    flipped_header[40] ^= 1;
    flipped_body[whole.size() / 2] ^= 1;
    struct {
        const char* why;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "is not a snapshot"},
        {"foreign text", "1 2 3\n", "is not a snapshot"},
        {"cut inside the header", whole.substr(0, 60), "inside its header"},
        {"cut after the header", whole.substr(0, 400), "truncated"},
        {"one byte short", whole.substr(0, whole.size() - 1), "truncated"},
        {"one byte more", whole + "x", "extended"},
        {"header byte flipped", flipped_header, "damaged header"},
        {"content byte flipped", flipped_body, "damaged contents"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file("tree.txt.snap", c.bytes);
        write_file("result.txt", kOldResult);
        write_file("stat.txt", kOldStat);
        lines_[4] = "2 tree.txt";
        mexo_run r = run();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("tree.txt.snap: the snapshot ", 0), 0u) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_TRUE(contains(r.err, "remove it to have it made again from tree.txt.")) << r.err;
        EXPECT_TRUE(old_outputs_intact());
        EXPECT_EQ(read_file("tree.txt.snap"), c.bytes) << "left as it was";
    }
    remove("tree.txt.snap");
    mkdir("tree.txt.snap", 0755);
    mexo_run r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "tree.txt.snap: the snapshot is not a regular file")) << r.err;
    rmdir("tree.txt.snap");

    std::string other = whole;
    other[8] = 99; /* the version */
    write_file("tree.txt.snap", other);
    EXPECT_EQ(run().status, 0) << "a snapshot of another version is made again";
    EXPECT_EQ(read_file("tree.txt.snap"), whole);
}

/* A write cut short by the file-size limit (its signal ignored, so the
 * write fails with EFBIG): the message, status 1, the old snapshot whole
 * and no temporary file left. */
TEST_F(SnapshotRunTest, FailedWriteKeepsTheOldSnapshot)
{
    run_tag(2);
    const std::string old = read_file("tree.txt.snap");
    usleep(20000);
    write_file("tree.txt", read_file("tree.txt")); /* a newer time: the snapshot is stale */
    lines_[4] = "2 tree.txt";
    write_file("config.txt", config_text());
    mexo_run r = run_with("", "trap '' XFSZ; ulimit -f 16; ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write tree.txt.snap: File too large.\n");
    EXPECT_EQ(read_file("tree.txt.snap"), old);
    EXPECT_EQ(names_starting(".tree.txt.snap"), std::vector<std::string>()) << "no temporary file is left";
}

TEST_F(MexoRunTest, SnapshotOfTreeFileMustNotBeADataFile)
{
    write_file("tree.txt.snap", "1,0,0\n2,10,0\n3,0,10\n4,10,10\n5,5,5\n6,2,8\n");
    lines_[2] = "2 6 tree.txt.snap";
    lines_[4] = "2 tree.txt";
    mexo_run r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "config.txt: the snapshot \"tree.txt.snap\" is the location file.\n");
    EXPECT_TRUE(old_outputs_intact());
    lines_[4] = "1 tree.txt";
    EXPECT_FALSE(contains(run().err, "snapshot")) << "a tree_tag 1 run has no snapshot";
}
