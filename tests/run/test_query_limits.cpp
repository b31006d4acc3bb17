/* The run's per-query settings end to end: MEXO_TIME_LIMIT_S and
 * MEXO_REPEAT are checked before anything is written; a time limit shorter
 * than any search stops every algorithm that has work to cut short, each
 * stopped query keeps a covering answer and a time-limit row, and the run
 * stops after the sixth; repeated calls give the answers, result blocks and
 * memory peaks of single calls, with times that agree with each other. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "alg_table.h"
#include "config_fixture.h"
#include "core_e2e.h"
#include "data_load.h"
#include "dataset.h"
#include "queries_csv.h"
#include "reference.h"
#include "result_file.h"
#include "test_tree.h"

namespace {

const char* kTimeVar = "MEXO_TIME_LIMIT_S";
const char* kRepeatVar = "MEXO_REPEAT";

class QueryLimitsRun : public MexoRunTest {
protected:
    data_t* data_ = NULL;
    std::map<int, obj_t*> by_id_;

    void TearDown() override
    {
        unsetenv(kTimeVar);
        unsetenv(kRepeatVar);
        if (data_ != NULL)
            release_data(data_);
        MexoRunTest::TearDown();
    }

    /* The gazetteer-shaped dataset, 3 keywords per query, 8 queries. */
    void use_gazetteer()
    {
        std::string loc, doc;
        data_ = gazetteer_like(&loc, &doc);
        write_file("loc.txt", loc);
        write_file("doc.txt", doc);
        for (int i = 0; i < data_->obj_n; i++)
            by_id_[data_->obj_v[i].id] = &data_->obj_v[i];
        lines_[2] = "2 240 loc.txt";
        lines_[3] = "40 doc.txt";
        lines_[5] = "3 8";
        lines_[6] = "0 100";
    }

    /* Whether the row's answer holds every keyword of its query. */
    bool covers(const query_row& row)
    {
        std::vector<obj_t*> set;
        for (int id : row.ids) {
            if (by_id_.count(id) == 0)
                return false;
            set.push_back(by_id_[id]);
        }
        query_t* q = ref_make_query(2, row.loc.data(), row.keys);
        bool ok = ref_is_answer(set, q);
        ref_release_query(q);
        return ok;
    }
};

/* A measure the algorithm answers exactly when there is one, else 1. */
int measure_for(const alg_entry_t* a)
{
    for (int m = 1; m <= 8; m++)
        if (measure_in(a->exact, m))
            return m;
    return 1;
}

/* result.txt without its Time lines. */
std::string without_times(const std::string& text)
{
    std::string kept;
    for (const std::string& line : lines_of(text))
        if (line.rfind("Time: ", 0) != 0)
            kept += line + "\n";
    return kept;
}

} // namespace

TEST_F(QueryLimitsRun, SettingsOutsideTheirFormStopTheRunBeforeAnyOutput)
{
    struct {
        const char* var;
        const char* value;
        const char* why;
    } bad[] = {
        {kTimeVar, "", "empty"},
        {kTimeVar, "0", "zero allows nothing"},
        {kTimeVar, "-1", "negative"},
        {kTimeVar, "+5", "a sign"},
        {kTimeVar, " 5", "leading space"},
        {kTimeVar, "5s", "a unit"},
        {kTimeVar, "abc", "not a number"},
        {kTimeVar, "inf", "not finite"},
        {kTimeVar, "nan", "not a number"},
        {kTimeVar, "0x10", "hexadecimal"},
        {kTimeVar, "1e999", "out of range"},
        {kRepeatVar, "", "empty"},
        {kRepeatVar, "0", "zero calls"},
        {kRepeatVar, "-3", "negative"},
        {kRepeatVar, "1.5", "not whole"},
        {kRepeatVar, "3x", "trailing text"},
        {kRepeatVar, "+3", "a sign"},
        {kRepeatVar, "99999999999", "more than any run needs"},
    };
    for (auto& c : bad) {
        setenv(c.var, c.value, 1);
        mexo_run r = run();
        unsetenv(c.var);
        std::string what = std::string(c.var) + "=\"" + c.value + "\" (" + c.why + ")";
        std::string form =
            std::string(c.var) == kTimeVar ? "positive number of seconds" : "positive whole number of repetitions";
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, std::string(c.var) + ": \"" + c.value + "\" is not a " + form + ".\n") << what;
        EXPECT_TRUE(old_outputs_intact()) << what;
        EXPECT_EQ(read_file("queries.csv"), "<missing>") << what;
        EXPECT_EQ(read_file("tree.txt"), "<missing>") << what;
    }
    struct {
        const char* var;
        const char* value;
    } good[] = {{kTimeVar, "0.5"}, {kTimeVar, ".25"}, {kTimeVar, "120"}, {kTimeVar, "1e3"},
                {kRepeatVar, "1"}, {kRepeatVar, "2"}, {kRepeatVar, "010"}};
    for (auto& c : good) {
        setenv(c.var, c.value, 1);
        mexo_run r = run();
        unsetenv(c.var);
        EXPECT_EQ(r.status, 0) << c.var << "=" << c.value << ": " << r.err;
        EXPECT_EQ(occurrences(read_file("result.txt"), "Query #"), 3) << c.var << "=" << c.value;
    }
}

/* A nanosecond is over before any search tests its limit: every algorithm
 * with a loop to cut short stops at its first test, answers with the
 * covering set it started from and counts a time-out, and the run ends
 * after the sixth.  The nearest-holder set of algorithm 4 is built in one
 * pass with nothing to cut short. */
TEST_F(QueryLimitsRun, TimeLimitStopsEveryAlgorithmWithACoveringAnswer)
{
    use_gazetteer();
    setenv(kTimeVar, "0.000000001", 1);
    for (int pos = 0; pos < alg_table_size(); pos++) {
        const alg_entry_t* a = alg_table_entry(pos);
        int measure = measure_for(a);
        lines_[0] = std::to_string(measure);
        lines_[1] = std::to_string(a->alg_opt);
        SCOPED_TRACE(std::string(a->label) + " under measure " + std::to_string(measure));
        mexo_run r = run();
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<query_row> rows = parse_rows(read_file("queries.csv"));
        int stopped = 0;
        for (const query_row& row : rows) {
            EXPECT_TRUE(row.status == "ok" || row.status == "time-limit") << row.status;
            stopped += row.status == "time-limit";
            EXPECT_TRUE(covers(row)) << "query " << row.n;
            EXPECT_EQ(row.repeats, 1);
        }
        EXPECT_EQ(occurrences(r.out, "Time limit of 1e-09 s reached: the query ends with its best set so far.\n"),
                  stopped);
        EXPECT_EQ(occurrences(read_file("result.txt"), "Query #"), (int)rows.size());
        if (a->alg_opt == 4) {
            EXPECT_EQ(stopped, 0);
            EXPECT_EQ(rows.size(), 8u);
            continue;
        }
        EXPECT_EQ(stopped, 6) << "every query stops, and the run after the sixth";
        EXPECT_EQ(rows.size(), 6u);
        EXPECT_EQ(occurrences(r.out, "Total number of time out exceeds 5! Exit instance.\n"), 1);
        EXPECT_EQ(occurrences(r.out, "Query #7 ..."), 0);
    }
}

/* Places of the gazetteer profile with 4 keywords from the most frequent
 * tenth, where the node-set search answers some queries in a millisecond
 * and needs seconds for others (on the development machine: the first
 * query 0.5 ms, the sixth more than 20 s, five of the ten above 0.1 s):
 * under a limit of 0.1 s the quick ones are answered optimally with status
 * ok and the others end past the limit with a covering set and status
 * time-limit, the run going on until a sixth stop.  Which queries stop
 * depends on the machine's speed, so every row is checked by its own
 * status, and both kinds must occur. */
TEST_F(QueryLimitsRun, QueriesPastTheLimitStopWhileTheOthersFinish)
{
    std::string gen = std::string("'") + GEN_DATASET_BIN +
                      "' --profile gazetteer --n 3000 --seed 11 --loc loc.txt --doc doc.txt >/dev/null";
    ASSERT_EQ(system(gen.c_str()), 0);
    mexo_config_t cfg = config_for(2, 3000);
    key_freq_t freq;
    testing::internal::CaptureStdout();
    mexo_error_t err;
    data_ = read_data_mexo(&test_mem, &cfg, &freq, &err);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(data_, nullptr) << err.message;
    for (int i = 0; i < data_->obj_n; i++)
        by_id_[data_->obj_v[i].id] = &data_->obj_v[i];
    const double limit = 0.1;
    lines_[0] = "1";
    lines_[1] = "3";
    lines_[2] = "2 3000 loc.txt";
    lines_[3] = "0 doc.txt";
    lines_[5] = "4 10";
    lines_[6] = "0 10";
    lines_[7] = "3";
    setenv(kTimeVar, "0.1", 1);
    mexo_run r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<query_row> rows = parse_rows(read_file("queries.csv"));
    int ok = 0, stopped = 0;
    for (const query_row& row : rows) {
        SCOPED_TRACE("query " + std::to_string(row.n) + ", " + row.status);
        ASSERT_TRUE(covers(row));
        std::vector<obj_t*> set;
        for (int id : row.ids)
            set.push_back(by_id_[id]);
        query_t* q = ref_make_query(2, row.loc.data(), row.keys);
        double best = ref_opt_cost(data_, q, 1);
        ref_release_query(q);
        if (row.status == "ok") {
            ok++;
            EXPECT_TRUE(ref_cost_eq(row.cost, best)) << row.cost << " vs the optimum " << best;
        } else {
            ASSERT_EQ(row.status, "time-limit");
            stopped++;
            EXPECT_GE(row.seconds, limit);
            EXPECT_GE(row.cost, best * (1 - 1e-9));
        }
    }
    EXPECT_GT(ok, 0);
    EXPECT_GT(stopped, 0);
    EXPECT_EQ(occurrences(r.out, "Time limit of 0.1 s reached: the query ends with its best set so far.\n"), stopped);
    bool sixth_ends = stopped == 6 && rows.size() < 10;
    EXPECT_TRUE(rows.size() == 10 || sixth_ends) << rows.size() << " rows, " << stopped << " stopped";
    if (sixth_ends) {
        EXPECT_EQ(rows.back().status, "time-limit") << "the run ends right after the sixth stop";
    }
    EXPECT_EQ(occurrences(r.out, "Total number of time out exceeds 5! Exit instance.\n"), sixth_ends ? 1 : 0);
}

/* A call stopped at the limit is not repeated: under MEXO_REPEAT=3 each
 * query's warm-up stops, its answer and time are the query's (one timed
 * call), and it counts once toward the time-out stop. */
TEST_F(QueryLimitsRun, AStoppedQueryIsNotRepeated)
{
    use_gazetteer();
    lines_[0] = "1";
    lines_[1] = "3";
    setenv(kTimeVar, "0.000000001", 1);
    setenv(kRepeatVar, "3", 1);
    mexo_run r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<query_row> rows = parse_rows(read_file("queries.csv"));
    ASSERT_EQ(rows.size(), 6u);
    for (const query_row& row : rows) {
        EXPECT_EQ(row.status, "time-limit") << "query " << row.n;
        EXPECT_EQ(row.repeats, 1) << "query " << row.n;
        EXPECT_EQ(row.min, row.max) << "query " << row.n;
        EXPECT_TRUE(covers(row)) << "query " << row.n;
    }
    EXPECT_EQ(occurrences(r.out, "Time limit of 1e-09 s reached"), 6);
    EXPECT_EQ(occurrences(r.out, "Total number of time out exceeds 5! Exit instance.\n"), 1);
}

/* Three timed calls after a warm-up give each query the answer, the result
 * block and the memory peak of one call; the row's median lies between
 * its extremes and is the Time of the block. */
TEST_F(QueryLimitsRun, RepeatedCallsGiveTheAnswersOfOneCall)
{
    use_gazetteer();
    for (int pos = 0; pos < alg_table_size(); pos++) {
        const alg_entry_t* a = alg_table_entry(pos);
        int measure = measure_for(a);
        lines_[0] = std::to_string(measure);
        lines_[1] = std::to_string(a->alg_opt);
        SCOPED_TRACE(std::string(a->label) + " under measure " + std::to_string(measure));
        unsetenv(kRepeatVar);
        ASSERT_EQ(run().status, 0);
        std::string once_result = read_file("result.txt");
        std::vector<std::string> once_stat = lines_of(read_file("stat.txt"));
        std::vector<query_row> once = parse_rows(read_file("queries.csv"));

        setenv(kRepeatVar, "3", 1);
        mexo_run r = run();
        ASSERT_EQ(r.status, 0) << r.err;
        std::string result = read_file("result.txt");
        EXPECT_EQ(without_times(result), without_times(once_result));
        std::vector<std::string> stat = lines_of(read_file("stat.txt"));
        ASSERT_EQ(stat.size(), once_stat.size());
        for (size_t i = 0; i < stat.size(); i++) {
            if (i != 2 && i != 3) { // the tree step's and the queries' CPU seconds
                EXPECT_EQ(stat[i], once_stat[i]) << "stat.txt line " << i + 1;
            }
        }

        std::vector<query_row> rows = parse_rows(read_file("queries.csv"));
        std::vector<result_block> blocks = parse_result(result);
        ASSERT_EQ(rows.size(), once.size());
        ASSERT_EQ(blocks.size(), rows.size());
        for (size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(rows[i].ids, once[i].ids) << "query " << i + 1;
            EXPECT_EQ(rows[i].cost, once[i].cost) << "query " << i + 1;
            EXPECT_EQ(rows[i].repeats, 3);
            EXPECT_EQ(rows[i].status, "ok");
            EXPECT_LE(rows[i].min, rows[i].seconds);
            EXPECT_LE(rows[i].seconds, rows[i].max);
            EXPECT_NEAR(atof(blocks[i].time.c_str()), rows[i].seconds, 1e-6) << "query " << i + 1;
        }
    }
}
