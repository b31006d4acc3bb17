/* The sum-cost algorithms through the executable: the keyword limit of the
 * exact searches is enforced right after the configuration is read, and
 * whole batches are answered, each exact answer at the optimal sum that the
 * brute-force reference finds for the printed query. */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core_e2e.h"
#include "reference.h"
#include "result_file.h"
#include "sum_alg.h"
#include "test_tree.h"

namespace {

/* The dataset in the two input formats; "%.9g" reads back as the same float. */
void write_dataset(const data_t* data, std::string& loc, std::string& doc)
{
    char buf[64];
    for (int i = 0; i < data->obj_n; i++) {
        const obj_t* o = &data->obj_v[i];
        snprintf(buf, sizeof(buf), "%d,%.9g,%.9g\n", o->id, o->MBR[0].min, o->MBR[1].min);
        loc += buf;
        doc += std::to_string(o->id);
        for (k_node_t* k = o->k_head->next; k != NULL; k = k->next)
            doc += "," + std::to_string((int)k->key);
        doc += "\n";
    }
}

} // namespace

TEST_F(MexoRunTest, SumExactKeywordLimit)
{
    const std::string max = std::to_string(SUM_EXACT_MAX_KEYWORDS);
    const std::string over = std::to_string(SUM_EXACT_MAX_KEYWORDS + 1);
    auto message = [&max](const std::string& q_key_n) {
        return "config.txt: q_key_n must be at most " + max +
               " for algorithms 8, 10 and 82, whose tables hold 2^q_key_n entries, not " + q_key_n + ".\n";
    };
    struct {
        const char* alg;
        std::string q_key_n;
        bool rejected;
        const char* why;
    } cases[] = {
        {"8", over, true, "algorithm 8 above the limit"},
        {"82", over, true, "algorithm 82 above the limit"},
        {"82", "40", true, "more keywords than a word can hold"},
        {"8", max, false, "the limit itself is accepted"},
        {"9", over, false, "the approximation keeps no tables"},
    };
    for (auto& c : cases) {
        lines_[1] = c.alg;
        lines_[5] = c.q_key_n + " 3";
        mexo_run r = run();
        if (c.rejected) {
            EXPECT_EQ(r.status, 1) << c.why;
            EXPECT_EQ(r.err, message(c.q_key_n)) << c.why;
            EXPECT_EQ(r.out, "Reading configuration ...\n") << c.why;
            EXPECT_TRUE(old_outputs_intact()) << c.why;
        } else {
            EXPECT_EQ(r.err.find("q_key_n must be at most"), std::string::npos) << c.why;
        }
    }
}

/* 80 objects with uniform coordinates and 10 keywords, a batch of 8 queries
 * of 3 keywords under the Sum measure.  The printed location is rounded to
 * 4 decimals, hence the tolerance. */
TEST_F(MexoRunTest, SumAlgorithmsAnswerWholeBatches)
{
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 80;
    gen.grid = 0;
    gen.vocab = 10;
    data_t* data = ref_random_data(&test_mem, 11, gen);
    std::string loc, doc;
    write_dataset(data, loc, doc);
    write_file("loc.txt", loc);
    write_file("doc.txt", doc);
    lines_[0] = "3";
    lines_[2] = "2 80 loc.txt";
    lines_[3] = "10 doc.txt";
    lines_[5] = "3 8";
    lines_[6] = "0 100";

    struct {
        const char* alg;
        const char* label;
        bool exact;
    } cases[] = {{"8", "Korr-Sum-Exact:", true}, {"82", "Sum-Exact-new:", true}, {"9", "Korr-Sum-Appro:", false}};
    for (auto& c : cases) {
        lines_[1] = c.alg;
        mexo_run r = run();
        EXPECT_EQ(r.status, 0) << c.alg << ": " << r.err;
        EXPECT_NE(r.out.find(std::string("\n") + c.label + "\n"), std::string::npos) << c.alg;
        std::vector<result_block> answers = parse_result(read_file("result.txt"));
        ASSERT_EQ(answers.size(), 8u) << c.alg << ": one block per query";
        for (size_t i = 0; i < answers.size(); i++) {
            query_t* q = ref_make_query(2, answers[i].loc, answers[i].keys);
            double best = ref_opt_cost(data, q, 3);
            if (c.exact)
                EXPECT_NEAR(std::stod(answers[i].cost), best, 1e-3) << c.alg << ", query " << i + 1;
            else
                EXPECT_GE(std::stod(answers[i].cost), best - 1e-3) << c.alg << ", query " << i + 1;
            ref_release_query(q);
        }
    }
    release_data(data);
}
