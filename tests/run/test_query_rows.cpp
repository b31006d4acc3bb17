/* queries.csv end to end: every row agrees with its result.txt block, its
 * answer covers the query and costs what the listed objects cost by the
 * reference (the optimum for an exact algorithm), and the first answer of
 * a run truncates the file like result.txt. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core_e2e.h"
#include "reference.h"
#include "result_file.h"

namespace {

// One data line of queries.csv. The members stand in column order because parse_rows fills them by
// position in a braced list; reordering them would mix up the values.
struct query_row {
    int n;
    std::vector<double> keys;
    std::vector<float> loc;
    std::vector<int> ids;
    int size;
    double cost;
    double seconds;
};

// Reads blank-separated values until one does not parse as T, so a malformed word shortens the
// result without an error: "4 x 7" as int gives only 4.
template <typename T> std::vector<T> words_of(const std::string& field)
{
    std::vector<T> v;
    std::stringstream ss(field);
    T x;
    while (ss >> x)
        v.push_back(x);
    return v;
}

// An empty field between commas is kept, but getline yields nothing after a final comma, so a line
// whose last column is empty comes out one field short.
std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string x;
    while (std::getline(ss, x, ','))
        f.push_back(x);
    return f;
}

// Failed expectations here do not end the calling test; it gets the rows parsed so far and has to
// check their number itself.
std::vector<query_row> parse_rows(const std::string& text)
{
    std::vector<std::string> L = lines_of(text);
    std::vector<query_row> rows;
    EXPECT_FALSE(L.empty());
    if (L.empty())
        return rows;
    EXPECT_EQ(L[0], "query,keywords,location,answer_ids,answer_size,cost,cpu_seconds");
    for (size_t i = 1; i < L.size(); i++) {
        std::vector<std::string> f = fields_of(L[i]);
        EXPECT_EQ(f.size(), 7u) << L[i];
        // Stops before f[0] to f[6] are read from a line that is too short.
        if (f.size() != 7)
            break;
        rows.push_back({atoi(f[0].c_str()), words_of<double>(f[1]), words_of<float>(f[2]), words_of<int>(f[3]),
                        atoi(f[4].c_str()), atof(f[5].c_str()), atof(f[6].c_str())});
    }
    return rows;
}

/* 240 objects in degrees: keyword 1 on nine in ten objects, the rest numbered
 * in order of first appearance with a skewed frequency, and every fifth
 * object placed on its predecessor's location. */
data_t* gazetteer_like(std::string* loc, std::string* doc)
{
    const int n = 240;
    std::mt19937 rng(11);
    std::vector<float> coords;
    std::vector<std::vector<double>> keys(n);
    int next_key = 2;
    for (int i = 0; i < n; i++) {
        if (i % 5 == 4) {
            // The same expression copies both coordinates: the first push makes the vector one
            // longer, so size() - 2 then points at the predecessor's y instead of its x.
            coords.push_back(coords[coords.size() - 2]);
            coords.push_back(coords[coords.size() - 2]);
        } else {
            coords.push_back(std::uniform_real_distribution<float>(100.0f, 110.0f)(rng));
            coords.push_back(std::uniform_real_distribution<float>(-40.0f, -30.0f)(rng));
        }
        if (rng() % 10 != 0)
            keys[i].push_back(1);
        int extra = 1 + (int)(rng() % 3);
        for (int k = 0; k < extra; k++) {
            // Squaring a number below 1 favours small ids, and the result lies between 2 and
            // next_key. At next_key = 2 the key is always 2 and next_key becomes 3; after that key
            // 3 needs a square of at least 0.5, so a draw above about 0.71.
            int key = 2 + (int)(std::pow(std::uniform_real_distribution<double>(0, 1)(rng), 2.0) * (next_key - 1));
            // A keyword used for the first time opens the next id. Growth ends at 40, the keyword
            // number the test puts in the configuration.
            if (key == next_key && next_key < 40)
                next_key++;
            if (std::find(keys[i].begin(), keys[i].end(), key) == keys[i].end())
                keys[i].push_back(key);
        }
    }
    data_t* data = ref_make_data(n, 2, coords.data(), keys);
    char buf[64];
    for (int i = 0; i < n; i++) {
        obj_t* o = &data->obj_v[i];
        // Ids run 1000, 1003 and so on to 1717, so an array position printed in place of an id
        // would not be found in by_id.
        o->id = 1000 + 3 * i;
        // Nine significant digits bring a float back unchanged, so the program reads the same
        // coordinates that the reference data hold.
        snprintf(buf, sizeof(buf), "%d,%.9g,%.9g\n", o->id, (double)coords[2 * i], (double)coords[2 * i + 1]);
        *loc += buf;
        *doc += std::to_string(o->id);
        for (double k : keys[i])
            *doc += "," + std::to_string((int)k);
        *doc += "\n";
    }
    return data;
}

} // namespace

// The generated dataset exists twice, as files for the program and in memory for the reference,
// and each row is checked against both the result.txt block and a cost computed anew. Algorithm 1
// must reach the reference optimum under all eight measures, while algorithm 4 only may not fall
// below it.
TEST_F(MexoRunTest, QueryRowsMatchResultBlocksAndTheReference)
{
    std::string loc, doc;
    data_t* data = gazetteer_like(&loc, &doc);
    write_file("loc.txt", loc);
    write_file("doc.txt", doc);
    // The pointers lead into data->obj_v, so data is released only at the end of the test.
    std::map<int, obj_t*> by_id;
    for (int i = 0; i < data->obj_n; i++)
        by_id[data->obj_v[i].id] = &data->obj_v[i];

    lines_[2] = "2 240 loc.txt";
    lines_[3] = "40 doc.txt";
    lines_[5] = "3 8";
    lines_[6] = "0 100";
    for (const char* alg : {"1", "4"}) {
        for (const char* measure : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
            lines_[0] = measure;
            lines_[1] = alg;
            mexo_run r = run();
            ASSERT_EQ(r.status, 0) << r.err;
            std::vector<result_block> blocks = parse_result(read_file("result.txt"));
            std::vector<query_row> rows = parse_rows(read_file("queries.csv"));
            ASSERT_EQ(rows.size(), 8u);
            ASSERT_EQ(blocks.size(), 8u);
            for (size_t i = 0; i < rows.size(); i++) {
                const query_row& row = rows[i];
                const result_block& b = blocks[i];
                SCOPED_TRACE("alg " + std::string(alg) + " measure " + measure + " query " + std::to_string(i + 1));
                EXPECT_EQ(row.n, (int)i + 1);
                EXPECT_EQ(row.keys, b.keys);
                ASSERT_EQ(row.loc.size(), 2u);
                EXPECT_NEAR(row.loc[0], b.loc[0], 1e-4);
                EXPECT_NEAR(row.loc[1], b.loc[1], 1e-4);
                std::vector<int> block_ids;
                // atoi takes the leading number of each object line, which is the id, and ignores
                // the rest.
                for (const std::string& line : b.objects)
                    block_ids.push_back(atoi(line.c_str()));
                std::sort(block_ids.begin(), block_ids.end());
                EXPECT_EQ(row.ids, block_ids); // ascending, the same set
                EXPECT_EQ(row.size, (int)row.ids.size());
                EXPECT_NEAR(row.cost, atof(b.cost.c_str()), 5e-5);
                EXPECT_GE(row.seconds, 0.0);

                std::vector<obj_t*> set;
                for (int id : row.ids) {
                    // Looking up an unknown id with by_id[id] would insert a null pointer and hand
                    // it to the reference functions.
                    ASSERT_EQ(by_id.count(id), 1u) << id;
                    set.push_back(by_id[id]);
                }
                // The query is rebuilt from the printed row alone, so the row must give location
                // and keywords precisely enough to reproduce its cost.
                query_t* q = ref_make_query(2, row.loc.data(), row.keys);
                EXPECT_TRUE(ref_is_answer(set, q));
                EXPECT_TRUE(ref_cost_eq(row.cost, ref_cost(atoi(measure), set, q)))
                    << row.cost << " vs " << ref_cost(atoi(measure), set, q);
                double best = ref_opt_cost(data, q, atoi(measure));
                if (std::string(alg) == "1")
                    EXPECT_TRUE(ref_cost_eq(row.cost, best)) << row.cost << " vs optimum " << best;
                else
                    EXPECT_GE(row.cost, best * (1 - 1e-9));
                ref_release_query(q);
            }
        }
    }

    // A shorter run leaves only its own rows.
    lines_[5] = "3 2";
    ASSERT_EQ(run().status, 0);
    // The last run before this one wrote eight rows, so finding two shows that the file was
    // started afresh.
    EXPECT_EQ(parse_rows(read_file("queries.csv")).size(), 2u);
    release_data(data);
}
