/* The limits of the exact node-set search: a query past its time limit or
 * above the counted memory cap returns the best set found so far and raises
 * the time-out counter by exactly 1, and the driver stops after the sixth
 * such query, having written a block for each.  The time limit is lowered
 * through the limits' record or MEXO_TIME_LIMIT_S, or the start snapshot
 * is moved an hour into the past; the cap is set directly or through
 * MEXO_MEMORY_LIMIT_MB. */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "alg_table.h"
#include "core_e2e.h"
#include "core_tmpdir.h"
#include "cpu_time.h"
#include "cost.h"
#include "gazetteer_fixture.h"
#include "korr_alg.h"
#include "korr_exact.h"
#include "korr_instances.h"
#include "mexo.h"
#include "query_gen.h"
#include "query_limit.h"
#include "result_file.h"
#include "test_tree.h"

namespace {

/* The limits the tests' queries run under. */
query_limits_t test_limits = query_limits_make();

/* Algorithm 3 under measure as the driver calls it, under the query
 * limits. */
obj_set_t* korr_exact_limited(query_t* q, int measure, struct timespec sta, int& cntTimeOut)
{
    mexo_config_t cfg = {};
    cfg.alg_opt = 3;
    cfg.cost_measure = measure;
    index_t idx = {test_tree, NULL, NULL};
    query_limit_reason stop;
    mexo_error_t err;
    kw_masks_t masks;
    masks_init(&masks);
    obj_set_t* S = call_alg(&test_mem, &test_stat, &cfg, &idx, &masks, &test_limits, q, sta, cntTimeOut, stop, &err);
    masks_release(&masks);
    EXPECT_EQ(err.code, ERR_NONE) << err.message;
    return S;
}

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
    float before = test_stat.node_set_n;
    obj_set_t* S = korr_exact_limited(in.q, MEASURE_MAXMAX, sta, cntTimeOut);
    a.added = cntTimeOut - 3;
    a.processed = test_stat.node_set_n - before;
    a.got = ref_set_of(S);
    release_obj_set(S);
    obj_set_t* nn = Korr_Appro1(&test_mem, &test_tree, in.q);
    a.nn = ref_set_of(nn);
    release_obj_set(nn);
    return a;
}

} // namespace

TEST(KorrTimeLimit, QueryPastTheLimitReturnsItsBestSetSoFar)
{
    korr_instance in = korr_make_instance(5, 3); /* 700 objects, 3 keywords */
    struct timespec now;
    GetCurTime(&now);

    struct timespec hour_ago = now;
    hour_ago.tv_sec -= 3601;
    timed_answer late = run_timed(in, hour_ago);
    EXPECT_EQ(late.added, 1) << "3601 s of CPU time since the snapshot";
    EXPECT_EQ(late.processed, 0) << "the limit is tested before the first node set is processed";
    EXPECT_EQ(late.got, late.nn) << "the best set so far is the nearest-neighbour set";

    query_time_limit_set(&test_limits, 1e-9);
    GetCurTime(&now);
    timed_answer lowered = run_timed(in, now);
    query_time_limit_set(&test_limits, 3600);
    EXPECT_EQ(lowered.added, 1) << "a lowered limit";
    EXPECT_EQ(lowered.got, lowered.nn);

    GetCurTime(&now);
    timed_answer in_time = run_timed(in, now);
    EXPECT_EQ(in_time.added, 0) << "within the limit the counter is left alone";
    EXPECT_GT(in_time.processed, 0);
    korr_release_instance(in);
}

namespace {

const char* kMemoryLine = "Memory limit of ";

/* Korr_Exact from now under a memory cap of cap bytes. */
struct capped_answer {
    std::vector<obj_t*> got;
    int added;       /* added to the time-out counter */
    float processed; /* node sets processed */
    std::string out; /* standard output */
};

capped_answer run_capped(query_t* q, int measure, double cap)
{
    capped_answer a;
    query_memory_cap_set(&test_limits, cap);
    struct timespec now;
    GetCurTime(&now);
    int cntTimeOut = 0;
    float before = test_stat.node_set_n;
    testing::internal::CaptureStdout();
    obj_set_t* S = korr_exact_limited(q, measure, now, cntTimeOut);
    a.out = testing::internal::GetCapturedStdout();
    query_memory_cap_set(&test_limits, 1e300);
    a.added = cntTimeOut;
    a.processed = test_stat.node_set_n - before;
    a.got = ref_set_of(S);
    release_obj_set(S);
    return a;
}

double nn_cost(query_t* q, int measure)
{
    obj_set_t* nn = Korr_Appro1(&test_mem, &test_tree, q);
    double c = ref_cost(measure, ref_set_of(nn), q);
    release_obj_set(nn);
    return c;
}

} // namespace

/* Caps from the memory held before the query up to its uncapped peak, each
 * half as large again as the one before.  The
 * peak may come from the nearest-neighbour start, before the search tests
 * any limit, so a cap may also let the query finish; every query either
 * stops at the cap, printing its line once and leaving a covering set no
 * dearer than the nearest-neighbour start, or gives the uncapped answer.
 * The lowest cap stops the search at its first test; others stop it inside
 * group building, the walk over combinations or between node sets. */
TEST(KorrLimits, MemoryCapEndsTheQueryWithItsBestSetSoFar)
{
    for (int tag : {1, 2}) {
        int measure = tag;
        for (unsigned seed : {5u, 11u}) {
            korr_instance in = korr_make_instance(seed, 4); /* 700 objects */
            double base = test_mem.v;
            test_mem.peak = test_mem.v;
            capped_answer full = run_capped(in.q, measure, 1e300);
            double peak = test_mem.peak - test_mem.v;
            std::string where = "measure " + std::to_string(tag) + ", seed " + std::to_string(seed);
            ASSERT_EQ(full.added, 0) << where;
            ASSERT_GT(peak, 0) << where;
            EXPECT_EQ(full.out.find(kMemoryLine), std::string::npos) << where;

            double nn = nn_cost(in.q, measure);
            int stops_inside = 0;
            for (double extra = 0; extra < peak; extra = extra < 64 ? 64 : extra * 1.5) {
                capped_answer a = run_capped(in.q, measure, base + extra);
                std::string at = where + ", cap " + std::to_string(extra) + " above the start";
                EXPECT_EQ(occurrences(a.out, kMemoryLine), a.added) << at;
                if (extra == 0) {
                    EXPECT_EQ(a.added, 1) << at << ": the start set alone is above the cap";
                    EXPECT_EQ(a.processed, 0) << at;
                }
                if (a.added == 0) {
                    EXPECT_EQ(a.got, full.got) << at;
                    continue;
                }
                EXPECT_EQ(a.added, 1) << at;
                EXPECT_TRUE(ref_is_answer(a.got, in.q)) << at;
                EXPECT_LE(ref_cost(tag, a.got, in.q), nn) << at << ": the answer only ever improves";
                EXPECT_LE(a.processed, full.processed) << at;
                stops_inside += a.processed > 0 ? 1 : 0;
            }
            EXPECT_GT(stops_inside, 0) << where << ": some cap is reached after the first node set";
            korr_release_instance(in);
        }
    }
}

/* The resident size is the second guard: with the counted memory far below
 * its cap, a resident size above its own cap stops the query at its first
 * test, and the line names that cap. */
TEST(KorrLimits, ResidentSizeAboveItsCapEndsTheQuery)
{
    korr_instance in = korr_make_instance(5, 3);
    query_resident_cap_set(&test_limits, 1048576.0); /* the test process holds more than 1 MB */
    capped_answer a = run_capped(in.q, MEASURE_MAXMAX, 1e300);
    query_resident_cap_set(&test_limits, 1e300);
    EXPECT_EQ(a.added, 1);
    EXPECT_EQ(a.processed, 0);
    EXPECT_EQ(occurrences(a.out, "Memory limit of 1 MB reached"), 1) << a.out;
    obj_set_t* nn = Korr_Appro1(&test_mem, &test_tree, in.q);
    EXPECT_EQ(a.got, ref_set_of(nn)) << "the nearest-neighbour start is the best set so far";
    release_obj_set(nn);
    korr_release_instance(in);
}

/* Gazetteer-shaped places (degrees and the unit square) at 4 and 5 query
 * keywords drawn as the driver draws them: every query ends, by its answer,
 * which is then optimal, or by the time limit or the memory cap, with a
 * covering set no dearer than the nearest-neighbour start. */
TEST(KorrLimits, GazetteerQueriesOfFourAndFiveKeywordsAllEnd)
{
    int measure = 1;
    for (bool unit : {false, true}) {
        data_t* data = gazetteer_data(140, unit, 7);
        reset_test_counters();
        build_IRTree(&test_mem, &test_tree, data);
        range* MBR = get_MBR_node(test_tree.root, test_tree.dim);
        for (int key_n : {4, 5}) {
            srand(3);
            const int n = 4;
            query_t** q_set = gen_query_set2(&test_mem, n, key_n, MBR, data, 0, 100);
            ASSERT_NE(q_set, nullptr);
            query_time_limit_set(&test_limits, 0.2);
            for (int i = 0; i < n; i++) {
                std::string where = std::string(unit ? "unit square" : "degrees") + ", " +
                                    std::to_string(key_n) + " keywords, query " + std::to_string(i + 1);
                capped_answer a = run_capped(q_set[i], measure, test_mem.v + 4 * 1048576.0);
                ASSERT_FALSE(a.got.empty()) << where;
                EXPECT_TRUE(ref_is_answer(a.got, q_set[i])) << where;
                double cost = ref_cost(measure, a.got, q_set[i]);
                if (a.added == 0) {
                    EXPECT_TRUE(ref_cost_eq(cost, ref_opt_cost(data, q_set[i], measure))) << where;
                } else {
                    EXPECT_LE(cost, nn_cost(q_set[i], measure)) << where;
                }
                release_query(q_set[i]);
            }
            query_time_limit_set(&test_limits, 3600);
            free(q_set);
        }
        free(MBR);
        release_IRTree(&test_tree, 0);
        release_data(data);
    }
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

    /* Runs the driver in a child process with the given algorithm,
     * MEXO_TIME_LIMIT_S and MEXO_MEMORY_LIMIT_MB (unset when null) over 8
     * queries; returns its standard output. */
    std::string run_driver(int alg_opt, const char* seconds, const char* memory_mb = NULL)
    {
        write_file("config.txt", "1\n" + std::to_string(alg_opt) +
                                     "\n2 300 loc.txt\n12 doc.txt\n0 tree.txt\n3 8\n0 100\n11\n");
        fflush(stdout); /* the child must not write the parent's pending output again */
        pid_t pid = fork();
        if (pid == 0) {
            if (freopen("out.txt", "w", stdout) == NULL)
                _exit(2);
            setenv("MEXO_TIME_LIMIT_S", seconds, 1);
            if (memory_mb != NULL)
                setenv("MEXO_MEMORY_LIMIT_MB", memory_mb, 1);
            else
                unsetenv("MEXO_MEMORY_LIMIT_MB");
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
    std::string out = run_driver(3, "0.000000001");
    std::string result = read_file("result.txt");
    EXPECT_EQ(count(out, "Total number of time out exceeds 5! Exit instance."), 1u);
    EXPECT_EQ(count(out, "Query #6 ..."), 1u);
    EXPECT_EQ(count(out, "Query #7 ..."), 0u) << "the run stops before the seventh query";
    EXPECT_EQ(count(result, "Query #"), 6u) << "a block for each of the six";

    /* Each timed-out query answers with its nearest-neighbour set, the
     * answer of algorithm 4 on the same batch. */
    std::string nn_out = run_driver(4, "3600");
    EXPECT_EQ(count(nn_out, "Total number of time out"), 0u);
    std::string nn_result = read_file("result.txt");
    EXPECT_EQ(count(nn_result, "Query #"), 8u);
    EXPECT_EQ(answers(result, 6), answers(nn_result, 6));
}

/* With every object holding 150 keywords the loaded dataset alone counts
 * more than 1 MB, so under a 1 MB cap each query stops at its first test:
 * the stops count toward the time-out stop exactly as time-outs do. */
TEST_F(KorrTimeLimitRun, MemoryCapCountsTowardTheTimeOutStop)
{
    write_dataset();
    std::string doc;
    for (int i = 1; i <= 300; i++) {
        doc += std::to_string(i);
        for (int k = 0; k < 150; k++)
            doc += "," + std::to_string(1 + (i + k * 7) % 160);
        doc += "\n";
    }
    write_file("doc.txt", doc);
    std::string out = run_driver(3, "3600", "1");
    std::string result = read_file("result.txt");
    EXPECT_EQ(count(out, "Memory limit of 1 MB reached: the query ends with its best set so far.\n"), 6u);
    EXPECT_EQ(count(out, "Total number of time out exceeds 5! Exit instance."), 1u);
    EXPECT_EQ(count(result, "Query #"), 6u);
    EXPECT_EQ(count(read_file("queries.csv"), ",1,memory-limit\n"), 6u) << read_file("queries.csv");

    std::string nn_out = run_driver(4, "3600", "1");
    EXPECT_EQ(count(nn_out, "Memory limit"), 0u) << "algorithm 4 holds no growing structure";
    EXPECT_EQ(answers(result, 6), answers(read_file("result.txt"), 6));
}

class MemoryLimitVariable : public MexoRunTest {
protected:
    void TearDown() override
    {
        unsetenv("MEXO_MEMORY_LIMIT_MB");
        MexoRunTest::TearDown();
    }
};

TEST_F(MemoryLimitVariable, OnlyAPositiveWholeNumberOfMegabytesIsAccepted)
{
    lines_[0] = "1";
    lines_[1] = "3";
    for (const char* bad : {"", "0", "-5", "abc", "12MB", "1.5", " 8", "+8", "99999999999999999999"}) {
        setenv("MEXO_MEMORY_LIMIT_MB", bad, 1);
        mexo_run r = run();
        std::string why = std::string("MEXO_MEMORY_LIMIT_MB=\"") + bad + "\"";
        EXPECT_EQ(r.status, 1) << why;
        EXPECT_EQ(r.err, std::string("MEXO_MEMORY_LIMIT_MB: \"") + bad +
                             "\" is not a positive whole number of megabytes.\n") << why;
        EXPECT_TRUE(old_outputs_intact()) << why;
    }
    setenv("MEXO_MEMORY_LIMIT_MB", "4096", 1);
    mexo_run r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(occurrences(read_file("result.txt"), "Query #"), 3);
}
