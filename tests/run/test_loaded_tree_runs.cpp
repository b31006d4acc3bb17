/* A run on a saved tree answers as the run that built it: for every
 * algorithm, on generated data, on gazetteer-shaped data in degrees and on
 * data in the unit square, the loading run's result.txt equals the
 * building run's (queries, answer ids, costs) but for the time lines and
 * the order of each answer object's keywords, and stat.txt's average cost
 * is the same.  A tree saved with 2-decimal coordinates still loads. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "core_e2e.h"
#include "alg_table.h"
#include "result_file.h"

namespace {

/* result.txt without time lines, each answer object's keywords sorted. */
std::string comparable_result(const std::string& text)
{
    std::string out;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("Time: ", 0) == 0)
            continue;
        size_t tab = line.find(":\t");
        if (tab == std::string::npos || line.rfind("Query #", 0) == 0) {
            out += line + "\n";
            continue;
        }
        std::istringstream in(line.substr(tab + 2));
        std::multiset<double> keys;
        double k;
        while (in >> k)
            keys.insert(k);
        out += line.substr(0, tab + 2);
        for (double key : keys)
            out += std::to_string((long)key) + " ";
        out += "\n";
    }
    return out;
}

/* Gazetteer-shaped places: degrees with many decimals, keyword ids
 * numbered by first appearance, one keyword held by nearly every place,
 * places of several keywords, and groups of places at one location. */
void write_gazetteer(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string loc, doc;
    int next_key = 1;
    std::vector<int> seen_keys;
    float x = 0, y = 0;
    for (int i = 0; i < n; i++) {
        if (i % 9 != 1) { /* every ninth place shares the previous one's location */
            x = 113.0f + (float)(gen() % 4100000) / 100000.0f;
            y = -44.0f + (float)(gen() % 3400000) / 100000.0f;
        }
        char line[96];
        snprintf(line, sizeof line, "%d,%.5f,%.5f\n", 5000 + 3 * i, x, y);
        loc += line;
        doc += std::to_string(5000 + 3 * i);
        std::set<int> keys;
        if (gen() % 20 != 0)
            keys.insert(0); /* the common keyword */
        int kn = 1 + (int)(gen() % 4);
        for (int k = 0; k < kn; k++) {
            if (seen_keys.empty() || gen() % 4 == 0) {
                seen_keys.push_back(next_key);
                keys.insert(next_key++);
            } else {
                keys.insert(seen_keys[gen() % seen_keys.size()]);
            }
        }
        for (int k : keys)
            doc += "," + std::to_string(k);
        doc += "\n";
    }
    FILE* fp = fopen("loc.txt", "w");
    fputs(loc.c_str(), fp);
    fclose(fp);
    fp = fopen("doc.txt", "w");
    fputs(doc.c_str(), fp);
    fclose(fp);
}

class LoadedTreeRun : public MexoRunTest {
protected:
    void use_dataset(int n, int keys)
    {
        lines_[2] = "2 " + std::to_string(n) + " loc.txt";
        lines_[3] = std::to_string(keys) + " doc.txt";
    }

    /* Builds, then loads, with the algorithm and measure; compares. */
    void expect_same_answers(int alg, int measure)
    {
        SCOPED_TRACE("algorithm " + std::to_string(alg) + ", measure " + std::to_string(measure));
        lines_[0] = std::to_string(measure);
        lines_[1] = std::to_string(alg);
        lines_[4] = "0 tree.txt";
        mexo_run built = run();
        ASSERT_EQ(built.status, 0) << built.err;
        std::string built_result = read_file("result.txt"), built_stat = read_file("stat.txt");
        lines_[4] = "1 tree.txt";
        mexo_run loaded = run();
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        std::string loaded_result = read_file("result.txt");
        EXPECT_EQ(parse_result(built_result).size(), 6u);
        EXPECT_EQ(parse_result(loaded_result).size(), 6u);
        EXPECT_EQ(comparable_result(loaded_result), comparable_result(built_result));
        EXPECT_EQ(lines_of(read_file("stat.txt"))[0], lines_of(built_stat)[0]);
    }

    void every_algorithm()
    {
        for (int pos = 0; pos < alg_table_size(); pos++) {
            int alg = alg_table_entry(pos)->alg_opt;
            expect_same_answers(alg, 1);
            if (alg != 32) /* algorithm 32 does not serve the sum measure */
                expect_same_answers(alg, 3);
        }
    }
};

TEST_F(LoadedTreeRun, GeneratedData)
{
    std::string cmd = std::string("'") + GEN_DATASET_BIN +
                      "' --n 400 --keys 1-4 --vocab 60 --zipf 0.9 --clusters 4 --seed 5 --loc loc.txt --doc doc.txt";
    ASSERT_EQ(system(cmd.c_str()), 0);
    use_dataset(400, 60);
    lines_[5] = "3 6";
    lines_[6] = "0 100";
    every_algorithm();
}

TEST_F(LoadedTreeRun, GazetteerShapedDataInDegrees)
{
    write_gazetteer(500, 11);
    use_dataset(500, 0);
    lines_[5] = "3 6";
    lines_[6] = "20 100"; /* the common keyword is in most queries */
    every_algorithm();
}

TEST_F(LoadedTreeRun, DataInTheUnitSquare)
{
    std::string cmd = std::string("'") + GEN_DATASET_BIN +
                      "' --n 350 --keys 1-5 --vocab 40 --clusters 3 --sigma 0.01 --box 0,1 --seed 9 "
                      "--loc loc.txt --doc doc.txt";
    ASSERT_EQ(system(cmd.c_str()), 0);
    use_dataset(350, 40);
    lines_[5] = "3 6";
    lines_[6] = "0 100";
    every_algorithm();
}

/* A dataset that differs from the saved tree in one record, whose object
 * sits in a leaf deep in a tree of many: the run stops naming that object,
 * whether its keywords or its location differ. */
TEST_F(LoadedTreeRun, DifferenceInOneLeafOfManyIsNamed)
{
    write_gazetteer(500, 3);
    use_dataset(500, 0);
    lines_[4] = "0 tree.txt";
    ASSERT_EQ(run().status, 0);
    const std::string loc = read_file("loc.txt"), doc = read_file("doc.txt");
    std::vector<std::string> doc_lines = lines_of(doc), loc_lines = lines_of(loc);
    struct {
        int record;
        bool keywords; /* the keywords differ, else the location */
        const char* what;
    } cases[] = {{437, true, "has other keywords than in doc.txt"}, {263, false, "has another location than in loc.txt"}};
    lines_[4] = "1 tree.txt";
    for (const auto& c : cases) {
        std::vector<std::string> d = doc_lines, l = loc_lines;
        if (c.keywords)
            d[c.record] += ",777777"; /* a keyword the tree's object lacks */
        else
            l[c.record] = std::to_string(5000 + 3 * c.record) + ",1.5,2.5";
        std::string doc_text, loc_text;
        for (const std::string& s : d)
            doc_text += s + "\n";
        for (const std::string& s : l)
            loc_text += s + "\n";
        write_file("doc.txt", doc_text);
        write_file("loc.txt", loc_text);
        mexo_run r = run();
        EXPECT_EQ(r.status, 1);
        std::string tail = ": object " + std::to_string(5000 + 3 * c.record) + " " + c.what + ".\n";
        ASSERT_GE(r.err.size(), tail.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
        EXPECT_EQ(r.err.rfind("tree.txt: node 1,", 0), std::string::npos) << "the object is in a leaf below the root";
    }
}

/* The tree file with 2-decimal coordinates, as written before exact ones:
 * it loads for the dataset whose coordinates round to them, and answers
 * name the dataset's ids. */
TEST_F(LoadedTreeRun, TreeWithTwoDecimalCoordinatesLoads)
{
    write_file("loc.txt", "11,0.123,0.456\n12,10.004,0.0049\n13,0.5,10.111\n14,10.666,10.333\n15,5.555,5.444\n"
                          "16,2.001,8.999\n");
    write_file("doc.txt", "11,1,2\n12,2,3\n13,3,4\n14,4,5,1\n15,6,7\n16,8,9,1\n");
    lines_[4] = "0 tree.txt";
    lines_[5] = "2 4";
    ASSERT_EQ(run().status, 0);
    std::string text = read_file("tree.txt");
    /* Every rectangle value of the one leaf block, rounded to 2 decimals. */
    std::vector<std::string> L = lines_of(text);
    for (size_t j = 7; j < 9; j++) {
        std::istringstream in(L[j]);
        std::string out, v;
        while (in >> v) {
            char s[32];
            snprintf(s, sizeof s, "%-8.2f  ", strtof(v.c_str(), nullptr));
            out += s;
        }
        L[j] = out;
    }
    std::string old;
    for (const std::string& l : L)
        old += l + "\n";
    write_file("tree.txt", old);
    lines_[4] = "1 tree.txt";
    mexo_run r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    for (const result_block& b : parse_result(read_file("result.txt")))
        for (const std::string& o : b.objects) {
            int id = atoi(o.c_str());
            EXPECT_TRUE(id >= 11 && id <= 16) << o;
        }
    /* The same file against coordinates that do not round to it. */
    write_file("loc.txt", "11,0.123,0.456\n12,10.004,0.0049\n13,0.5,10.111\n14,10.666,10.333\n15,5.555,5.46\n"
                          "16,2.001,8.999\n");
    write_file("result.txt", kOldResult);
    write_file("stat.txt", kOldStat);
    r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tree.txt: node 1, entry 5: object 15 has another location than in loc.txt.\n");
    EXPECT_TRUE(old_outputs_intact());
}

} // namespace
