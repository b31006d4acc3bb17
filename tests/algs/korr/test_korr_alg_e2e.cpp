/* Algorithms 4 and 5 through the program: result.txt and stat.txt of small
 * runs checked line by line against answers computed by the reference from
 * the dataset and the printed queries, and a saved tree of other keywords.
 * Coordinates lie in [2048, 4096), where a float prints to four decimals
 * and reads back exactly, so the printed query locations are exact. */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core_tmpdir.h"
#include "reference.h"
#include "result_file.h"
#include "test_tree.h"

namespace {

std::string fmt(const char* f, double v)
{
    char buf[64];
    snprintf(buf, sizeof(buf), f, v);
    return buf;
}

/* The line print_obj_set writes for one object. */
std::string object_line(const obj_t* o)
{
    std::string s = std::to_string(o->id) + ":\t";
    for (k_node_t* k = o->k_head->next; k != NULL; k = k->next)
        s += fmt("%.0lf  ", k->key);
    return s;
}

class SearchRun : public TmpDirTest {
protected:
    data_t* data_ = NULL;

    void TearDown() override
    {
        if (data_ != NULL)
            release_data(data_);
        TmpDirTest::TearDown();
    }

    /* n objects at multiples of 1/64 in [2048, 4096) with 1..3 of the
     * keywords 1..vocab, written to loc.txt and doc.txt and kept in data_
     * for the reference.  extra_key, when positive, is added to the keyword
     * file of every third object but not to data_. */
    void make_dataset(unsigned seed, int n, int vocab, int extra_key = 0)
    {
        std::mt19937 rng(seed);
        std::vector<float> coords;
        std::vector<std::vector<double>> keys(n);
        std::string loc, doc;
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < 2; j++)
                coords.push_back(2048 + std::uniform_int_distribution<int>(0, 2047 * 64)(rng) / 64.0f);
            int k_n = std::uniform_int_distribution<int>(1, 3)(rng);
            while ((int)keys[i].size() < k_n) {
                double key = std::uniform_int_distribution<int>(1, vocab)(rng);
                if (std::find(keys[i].begin(), keys[i].end(), key) == keys[i].end())
                    keys[i].push_back(key);
            }
            loc += std::to_string(i + 1) + fmt(",%.6f", coords[2 * i]) + fmt(",%.6f", coords[2 * i + 1]) + "\n";
            doc += std::to_string(i + 1);
            for (double key : keys[i])
                doc += fmt(",%.0f", key);
            if (extra_key > 0 && i % 3 == 0)
                doc += "," + std::to_string(extra_key);
            doc += "\n";
        }
        write_file("loc.txt", loc);
        write_file("doc.txt", doc);
        if (data_ != NULL)
            release_data(data_);
        data_ = ref_make_data(&test_mem, n, 2, coords.data(), keys);
    }

    /* Runs the program with the given configuration; returns the exit status. */
    int run(int cost, int alg, int n, int tree_tag, int q_key_n, int q_n, int seed, std::string* out = NULL)
    {
        std::string cfg = std::to_string(cost) + "\n" + std::to_string(alg) + "\n2 " + std::to_string(n) +
                          " loc.txt\n20 doc.txt\n" + std::to_string(tree_tag) + " tree.txt\n" +
                          std::to_string(q_key_n) + " " + std::to_string(q_n) + "\n0 100\n" +
                          std::to_string(seed) + "\n";
        write_file("config.txt", cfg);
        std::string cmd = std::string("'") + MEXO_BIN + "' >out.txt 2>err.txt";
        int rc = system(cmd.c_str());
        if (out != NULL)
            *out = read_file("out.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    query_t* query_of(const result_block& b) { return ref_make_query(2, b.loc, b.keys); }

    /* The dataset object a printed line stands for (ids are 1..n). */
    obj_t* object_of(const std::string& line)
    {
        int id = atoi(line.c_str());
        EXPECT_TRUE(id >= 1 && id <= data_->obj_n) << line;
        if (id < 1 || id > data_->obj_n)
            return NULL;
        EXPECT_EQ(line, object_line(&data_->obj_v[id - 1]));
        return &data_->obj_v[id - 1];
    }

    /* stat.txt: eight lines, the mean of the given costs first. */
    void check_stat(const std::vector<double>& costs, const std::vector<result_block>& blocks)
    {
        std::vector<std::string> stat = lines_of(read_file("stat.txt"));
        ASSERT_EQ(stat.size(), 8u);
        double sum = 0;
        float t_sum = 0;
        for (size_t i = 0; i < costs.size(); i++) {
            sum += costs[i];
            t_sum += strtof(blocks[i].time.c_str(), NULL);
        }
        EXPECT_EQ(stat[0], fmt("%lf", sum / costs.size()));
        for (int blank : {1, 4, 7})
            EXPECT_EQ(stat[blank], "");
        float build, q_time, mem, tree_mem;
        EXPECT_EQ(sscanf(stat[2].c_str(), "%f", &build), 1);
        EXPECT_EQ(sscanf(stat[3].c_str(), "%f", &q_time), 1);
        EXPECT_NEAR(q_time, t_sum / costs.size(), 2e-6);
        EXPECT_EQ(sscanf(stat[5].c_str(), "%f", &mem), 1);
        EXPECT_EQ(sscanf(stat[6].c_str(), "%f", &tree_mem), 1);
        EXPECT_GT(mem, 0);
        EXPECT_GT(tree_mem, 0);
    }
};

TEST_F(SearchRun, Appro1AnswersAreTheReferenceNearestHolders)
{
    make_dataset(17, 300, 20);
    for (int cost : {1, 3, 6, 8}) {
        std::string out;
        ASSERT_EQ(run(cost, 4, 300, 0, 3, 6, 5), 0) << read_file("err.txt");
        std::vector<result_block> blocks = parse_result(read_file("result.txt"));
        ASSERT_EQ(blocks.size(), 6u);
        std::vector<double> costs;
        for (const result_block& b : blocks) {
            query_t* q = query_of(b);
            ASSERT_EQ(b.keys.size(), 3u);
            ASSERT_EQ(b.objects.size(), 3u);
            /* line j holds the nearest holder of keyword n-1-j */
            std::vector<obj_t*> set;
            for (size_t j = 0; j < 3; j++) {
                std::vector<obj_t*> holders = ref_nn_holders(data_, q->loc_v, b.keys[2 - j], NULL);
                std::vector<std::string> allowed;
                for (obj_t* h : holders)
                    allowed.push_back(object_line(h));
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), b.objects[j]), allowed.end())
                    << b.objects[j];
                set.push_back(object_of(b.objects[j]));
            }
            double c = ref_cost(cost, set, q);
            EXPECT_EQ(b.cost, fmt("%0.4lf", c));
            costs.push_back(c);
            ref_release_query(q);
        }
        check_stat(costs, blocks);
    }
}

TEST_F(SearchRun, Appro2AnswersLieBetweenOptimumAndAppro1)
{
    make_dataset(23, 250, 20);
    for (int cost = 1; cost <= 8; cost++) {
        ASSERT_EQ(run(cost, 5, 250, 0, 3, 4, 9), 0) << read_file("err.txt");
        std::vector<result_block> blocks = parse_result(read_file("result.txt"));
        ASSERT_EQ(blocks.size(), 4u);
        std::vector<double> costs;
        for (const result_block& b : blocks) {
            query_t* q = query_of(b);
            std::vector<obj_t*> set, nn;
            for (const std::string& line : b.objects)
                set.push_back(object_of(line));
            for (size_t k = b.keys.size(); k-- > 0;)
                nn.push_back(ref_nn_holders(data_, q->loc_v, b.keys[k], NULL)[0]);
            double c = ref_cost(cost, set, q);
            EXPECT_EQ(b.cost, fmt("%0.4lf", c));
            EXPECT_TRUE(ref_is_answer(set, q));
            EXPECT_LE(c, ref_cost(cost, nn, q) + 1e-9) << "measure " << cost;
            double opt = ref_opt_cost(data_, q, cost);
            EXPECT_TRUE(c >= opt || ref_cost_eq(c, opt)) << "measure " << cost;
            costs.push_back(c);
            ref_release_query(q);
        }
        check_stat(costs, blocks);
    }
}

/* A tree saved from a dataset without keyword 21, loaded for a keyword file
 * where every third object holds 21, would answer without those keywords:
 * the run stops before its first query, naming the first object whose
 * keywords differ, and leaves the earlier outputs alone. */
TEST_F(SearchRun, TreeSavedFromOtherKeywordsIsRejected)
{
    make_dataset(31, 200, 20);
    ASSERT_EQ(run(1, 5, 200, 0, 1, 3, 1), 0) << read_file("err.txt");
    std::string result = read_file("result.txt"), stat = read_file("stat.txt");
    make_dataset(31, 200, 20, 21);
    std::string out;
    EXPECT_EQ(run(1, 5, 200, 1, 1, 12, 1, &out), 1);
    std::string err = read_file("err.txt");
    EXPECT_EQ(err.rfind("tree.txt: node ", 0), 0u) << err;
    EXPECT_NE(err.find(" has other keywords than in doc.txt.\n"), std::string::npos) << err;
    int id = atoi(err.c_str() + err.find("object ") + 7);
    EXPECT_EQ((id - 1) % 3, 0) << "an object given keyword 21: " << err;
    EXPECT_EQ(out.find("Query #"), std::string::npos);
    EXPECT_EQ(read_file("result.txt"), result);
    EXPECT_EQ(read_file("stat.txt"), stat);
}

} // namespace
