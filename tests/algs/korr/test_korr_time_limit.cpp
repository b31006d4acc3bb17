/* The time limit of the exact node-set search: a query past it returns the
 * best set found so far and raises the time-out counter by exactly 1, and
 * the driver stops after the sixth such query, having written a block for
 * each.  The limit is lowered through korr_time_limit, or the start
 * snapshot is moved an hour into the past. */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core_tmpdir.h"
#include "cpu_time.h"
#include "korr_alg.h"
#include "korr_exact.h"
#include "korr_instances.h"

void mexo();

namespace {

/* The answer of Korr_Exact with the given start snapshot, with the set that
 * algorithm 4 gives for the same query. */
struct timed_answer {
    std::vector<obj_t*> got;
    std::vector<obj_t*> nn;
    int added;       /* added to the time-out counter */
    float processed; /* node sets processed */
};

timed_answer run_timed(korr_instance& in, struct timespec sta)
{
    timed_answer a;
    int cntTimeOut = 3;
    float before = stat_v.node_set_n;
    obj_set_t* S = Korr_Exact(in.q, sta, cntTimeOut);
    a.added = cntTimeOut - 3;
    a.processed = stat_v.node_set_n - before;
    a.got = ref_set_of(S);
    release_obj_set(S);
    obj_set_t* nn = Korr_Appro1(in.q);
    a.nn = ref_set_of(nn);
    release_obj_set(nn);
    return a;
}

} // namespace

TEST(KorrTimeLimit, QueryPastTheLimitReturnsItsBestSetSoFar)
{
    cost_tag = 1;
    korr_instance in = korr_make_instance(5, 3); /* 700 objects, 3 keywords */
    struct timespec now;
    GetCurTime(&now);

    struct timespec hour_ago = now;
    hour_ago.tv_sec -= 3601;
    timed_answer late = run_timed(in, hour_ago);
    EXPECT_EQ(late.added, 1) << "3601 s of CPU time since the snapshot";
    EXPECT_EQ(late.processed, 0) << "the limit is tested before the first node set is processed";
    EXPECT_EQ(late.got, late.nn) << "the best set so far is the nearest-neighbour set";

    korr_time_limit = -1;
    GetCurTime(&now);
    timed_answer lowered = run_timed(in, now);
    korr_time_limit = 3600;
    EXPECT_EQ(lowered.added, 1) << "a lowered limit";
    EXPECT_EQ(lowered.got, lowered.nn);

    GetCurTime(&now);
    timed_answer in_time = run_timed(in, now);
    EXPECT_EQ(in_time.added, 0) << "within the limit the counter is left alone";
    EXPECT_GT(in_time.processed, 0);
    korr_release_instance(in);
}

class KorrTimeLimitRun : public TmpDirTest {
protected:
    /* 300 objects on a 30 x 30 grid, two of 12 keywords each. */
    void write_dataset()
    {
        std::string loc, doc;
        for (int i = 1; i <= 300; i++) {
            loc += std::to_string(i) + "," + std::to_string((i * 37) % 30) + "," + std::to_string((i * 61) % 30) + "\n";
            doc += std::to_string(i) + "," + std::to_string(1 + i % 12) + "," + std::to_string(1 + (i * 5) % 11) + "\n";
        }
        write_file("loc.txt", loc);
        write_file("doc.txt", doc);
    }

    /* Runs the driver in a child process with the given algorithm and time
     * limit over 8 queries; returns its standard output. */
    std::string run_driver(int alg_opt, double limit)
    {
        write_file("config.txt", "1\n" + std::to_string(alg_opt) +
                                     "\n2 300 loc.txt\n12 doc.txt\n0 tree.txt\n3 8\n0 100\n11\n");
        fflush(stdout); /* the child must not write the parent's pending output again */
        pid_t pid = fork();
        if (pid == 0) {
            if (freopen("out.txt", "w", stdout) == NULL)
                _exit(2);
            korr_time_limit = limit;
            mexo();
            fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return read_file("out.txt");
    }

    static size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }

    /* result.txt without its Time lines. */
    static std::string answers(const std::string& result, int blocks)
    {
        std::string kept;
        size_t at = 0;
        for (int b = 0; b < blocks && at < result.size(); at++) {
            size_t end = result.find('\n', at);
            std::string line = result.substr(at, end - at);
            if (line.rfind("Time: ", 0) == 0)
                b++;
            else
                kept += line + "\n";
            at = end;
        }
        return kept;
    }
};

TEST_F(KorrTimeLimitRun, DriverStopsAfterTheSixthTimeOut)
{
    write_dataset();
    std::string out = run_driver(3, -1);
    std::string result = read_file("result.txt");
    EXPECT_EQ(count(out, "Total number of time out exceeds 5! Exit instance."), 1u);
    EXPECT_EQ(count(out, "Query #6 ..."), 1u);
    EXPECT_EQ(count(out, "Query #7 ..."), 0u) << "the run stops before the seventh query";
    EXPECT_EQ(count(result, "Query #"), 6u) << "a block for each of the six";

    /* Each timed-out query answers with its nearest-neighbour set, the
     * answer of algorithm 4 on the same batch. */
    std::string nn_out = run_driver(4, 3600);
    EXPECT_EQ(count(nn_out, "Total number of time out"), 0u);
    std::string nn_result = read_file("result.txt");
    EXPECT_EQ(count(nn_result, "Query #"), 8u);
    EXPECT_EQ(answers(result, 6), answers(nn_result, 6));
}
