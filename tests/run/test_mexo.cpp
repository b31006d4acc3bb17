/* End-to-end runs of the driver: the order of its phases, result.txt
 * truncation and blocks, stat.txt averages, the report of algorithms not in
 * the build, a run on a loaded tree, positive per-query times, a log that
 * is complete when the run is killed, and output files that cannot be
 * opened or written. */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "alg_table.h"
#include "core_e2e.h"
#include "result_file.h"

TEST_F(MexoRunTest, PhasesInOrderWithNoQueries)
{
    lines_[5] = "2 0";
    mexo_run r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    const char* phases[] = {"Reading configuration ...\n", "The max measurement:\n", "Reading data ...\n",
                            "#obj:6\n#key (in hashmap):9\n", "Building IR-tree ...\n", "Generating queries ...\n",
                            "Performing Queries ...\nKorr-Appro1:\n"};
    size_t at = 0;
    for (const char* p : phases) {
        size_t next = r.out.find(p, at);
        ASSERT_NE(next, std::string::npos) << p << " after offset " << at << " in\n" << r.out;
        at = next;
    }
    EXPECT_FALSE(contains(r.out, "Query #"));
    EXPECT_TRUE(old_outputs_intact()); // nothing answered, nothing written
    EXPECT_NE(read_file("tree.txt"), "<missing>");
}

TEST_F(MexoRunTest, ResultBlocksAndRunningAverages)
{
    lines_[5] = "2 4";
    mexo_run r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    std::string result = read_file("result.txt");
    EXPECT_FALSE(contains(result, kOldResult)); // the first answer truncates
    for (int n = 1; n <= 4; n++) {
        EXPECT_EQ(occurrences(result, "Query #" + std::to_string(n) + ":\n"), 1) << n;
        EXPECT_EQ(occurrences(r.out, "Query #" + std::to_string(n) + " ...\n"), 1) << n;
    }
    EXPECT_EQ(occurrences(result, "Keywords: "), 4);
    EXPECT_EQ(occurrences(result, "Locations: "), 4);
    EXPECT_EQ(occurrences(result, "Time: "), 4);

    // Each block's cost is also on standard output; stat.txt holds their mean.
    std::vector<double> costs = costs_in(result);
    ASSERT_EQ(costs.size(), 4u);
    EXPECT_EQ(costs, costs_in(r.out));
    double mean = (costs[0] + costs[1] + costs[2] + costs[3]) / 4;
    std::vector<std::string> stat = lines_of(read_file("stat.txt"));
    ASSERT_EQ(stat.size(), 8u);
    EXPECT_NEAR(atof(stat[0].c_str()), mean, 1e-3);
    for (int blank : {1, 4, 7})
        EXPECT_EQ(stat[blank], "") << blank;

    // A shorter run leaves only its own blocks.
    lines_[5] = "2 1";
    r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    result = read_file("result.txt");
    EXPECT_EQ(occurrences(result, "Query #"), 1);
    EXPECT_NEAR(atof(lines_of(read_file("stat.txt"))[0].c_str()), costs_in(result)[0], 1e-3);
}

TEST_F(MexoRunTest, EveryAlgorithmOfTheTableAnswersThroughTheDriver)
{
    lines_[5] = "2 1";
    for (int pos = 0; pos < alg_table_size(); pos++) {
        int alg = alg_table_entry(pos)->alg_opt;
        lines_[0] = measure_in(alg_table_entry(pos)->accepts, 4) ? "4" : "1";
        lines_[1] = std::to_string(alg);
        mexo_run r = run();
        EXPECT_EQ(r.status, 0) << alg << ": " << r.err;
        EXPECT_TRUE(contains(r.out, std::string("Performing Queries ...\n") + alg_label(alg) + ":\nQuery #1 ...\n"))
            << alg;
        EXPECT_EQ(occurrences(read_file("result.txt"), "Query #1:\n"), 1) << alg;
        write_file("result.txt", kOldResult);
        write_file("stat.txt", kOldStat);
    }
}

/* The CPU-time clock resolves even the fastest algorithm on six objects: no
 * answered query reports 0 seconds, and standard output repeats the time of
 * each block of result.txt. */
TEST_F(MexoRunTest, EveryAnsweredQueryHasAPositiveTime)
{
    lines_[5] = "2 6";
    for (int pos = 0; pos < alg_table_size(); pos++) {
        int alg = alg_table_entry(pos)->alg_opt;
        lines_[0] = "1";
        lines_[1] = std::to_string(alg);
        mexo_run r = run();
        ASSERT_EQ(r.status, 0) << alg << ": " << r.err;
        std::vector<result_block> blocks = parse_result(read_file("result.txt"));
        ASSERT_EQ(blocks.size(), 6u) << alg;
        std::vector<std::string> printed;
        for (const std::string& l : lines_of(r.out))
            if (l.rfind("Time: ", 0) == 0)
                printed.push_back(l.substr(6));
        ASSERT_EQ(printed.size(), blocks.size()) << alg;
        for (size_t i = 0; i < blocks.size(); i++) {
            EXPECT_GT(atof(blocks[i].time.c_str()), 0) << "algorithm " << alg << " query " << i + 1;
            EXPECT_EQ(printed[i], blocks[i].time) << alg;
        }
        std::vector<std::string> stat = lines_of(read_file("stat.txt"));
        ASSERT_EQ(stat.size(), 8u);
        EXPECT_GT(atof(stat[2].c_str()), 0) << "tree build seconds, algorithm " << alg;
        EXPECT_GT(atof(stat[3].c_str()), 0) << "average query seconds, algorithm " << alg;
    }
}

/* stat.txt is a FIFO without a reader, so the run blocks when it opens it
 * after the first answer; by then the first query's lines must be in the
 * log file (a fully buffered stream would hold them in memory), and killing
 * the run loses none of them. */
TEST_F(MexoRunTest, KilledRunLeavesEveryLineItPrinted)
{
    lines_[5] = "2 3";
    write_file("config.txt", config_text());
    ASSERT_EQ(unlink("stat.txt"), 0);
    ASSERT_EQ(mkfifo("stat.txt", 0644), 0);
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
            _exit(2);
        execl(MEXO_BIN, MEXO_BIN, (char*)NULL);
        _exit(3);
    }
    std::string out;
    for (int waited_ms = 0; waited_ms < 20000 && !contains(out, "Time: "); waited_ms += 10) {
        usleep(10000);
        out = read_file("out.txt");
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the run was still blocked on stat.txt";
    out = read_file("out.txt");
    std::vector<std::string> lines = lines_of(out);
    const char* expected[] = {"Reading configuration ...", "The max measurement:", "Reading data ...", "#obj:6",
                              "#key (in hashmap):9", "Building IR-tree ...", "Generating queries ...",
                              "Performing Queries ...", "Korr-Appro1:", "Query #1 ..."};
    size_t at = 0;
    for (const char* e : expected) {
        while (at < lines.size() && lines[at] != e)
            at++;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << e << "\n" << out;
    }
    ASSERT_EQ(lines.size(), at + 4) << out;
    EXPECT_EQ(lines[at + 1].rfind("Cost: ", 0), 0u) << out;
    EXPECT_EQ(lines[at + 2].rfind("Time: ", 0), 0u) << out;
    EXPECT_EQ(lines[at + 3], "");
    EXPECT_EQ(out.back(), '\n');
    EXPECT_FALSE(contains(out, "Query #2"));
}

TEST_F(MexoRunTest, LoadedTreeGivesTheBuiltTreesAnswers)
{
    lines_[5] = "3 5";
    mexo_run built = run();
    ASSERT_EQ(built.status, 0) << built.err;
    std::string built_result = read_file("result.txt");
    lines_[4] = "1 tree.txt";
    mexo_run loaded = run();
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_TRUE(contains(loaded.out, "Reading IR-Tree ...\n"));
    EXPECT_FALSE(contains(loaded.out, "Building IR-tree ..."));
    EXPECT_EQ(costs_in(read_file("result.txt")), costs_in(built_result));
}

/* An output that cannot be written stops the run before the data are
 * read: no output is truncated, no tree file written. */
TEST_F(MexoRunTest, UnwritableOutputFilesStopTheRun)
{
    lines_[5] = "2 2";
    struct {
        const char* folder; /* made where the file would be, or null */
        const char* tree;   /* the config line of the tree */
        const char* message;
    } cases[] = {
        {"result.txt", "0 tree.txt", "Cannot write result.txt: Is a directory.\n"},
        {"stat.txt", "0 tree.txt", "Cannot write stat.txt: Is a directory.\n"},
        {"queries.csv", "0 tree.txt", "Cannot write queries.csv: Is a directory.\n"},
        {"tree.txt", "0 tree.txt", "Cannot write tree.txt: Is a directory.\n"},
        {NULL, "0 no_folder/tree.txt", "Cannot write no_folder/tree.txt: No such file or directory.\n"},
    };
    for (auto& c : cases) {
        write_file("result.txt", kOldResult);
        write_file("stat.txt", kOldStat);
        write_file("queries.csv", "rows of an earlier run\n");
        if (c.folder != NULL) {
            remove(c.folder);
            ASSERT_EQ(mkdir(c.folder, 0755), 0);
        }
        lines_[4] = c.tree;
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(contains(r.out, "Reading data")) << c.message;
        if (c.folder != NULL) {
            ASSERT_EQ(rmdir(c.folder), 0);
        }
        if (c.folder == NULL || strcmp(c.folder, "queries.csv") != 0) {
            EXPECT_EQ(read_file("queries.csv"), "rows of an earlier run\n") << c.message;
        }
        if (c.folder == NULL || strcmp(c.folder, "result.txt") != 0) {
            EXPECT_EQ(read_file("result.txt"), kOldResult) << c.message;
        }
        EXPECT_EQ(read_file("tree.txt"), "<missing>") << c.message;
    }
}

/* Writes that fail (a full file system): the run stops at once with the
 * file's name and the system's reason, status 1. */
TEST_F(MexoRunTest, FailedWritesStopTheRun)
{
    lines_[5] = "2 2";
    struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"tree.txt", "Cannot write tree.txt: No space left on device.\n"},
        {"result.txt", "Cannot write result.txt: No space left on device.\n"},
        {"queries.csv", "Cannot write queries.csv: No space left on device.\n"},
        {"stat.txt", "Cannot write stat.txt: No space left on device.\n"},
    };
    for (auto& c : cases) {
        for (const char* f : {"tree.txt", "result.txt", "queries.csv", "stat.txt"})
            remove(f);
        ASSERT_EQ(symlink("/dev/full", c.file), 0);
        mexo_run r = run();
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(contains(r.out, "Query #2 ...")) << c.file;
        EXPECT_EQ(contains(r.out, "Query #1 ..."), strcmp(c.file, "tree.txt") != 0) << c.file;
    }
}
