/* queries.csv end to end: every row agrees with its result.txt block, its
 * answer covers the query and costs what the listed objects cost by the
 * reference (the optimum for an exact algorithm), and the first answer of
 * a run truncates the file like result.txt. */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core_e2e.h"
#include "queries_csv.h"
#include "reference.h"
#include "result_file.h"

// Runs the program on one generated dataset for algorithms 1 and 4 under measures 1 to 8 and pairs
// row i of one output with block i of the other. Each row's location and keywords then become a
// reference query, against which its listed objects and cost are judged. The last run reuses the
// settings the loops left behind and changes only the query count.
TEST_F(MexoRunTest, QueryRowsMatchResultBlocksAndTheReference)
{
    std::string loc, doc;
    data_t* data = gazetteer_like(&loc, &doc);
    write_file("loc.txt", loc);
    write_file("doc.txt", doc);
    // Maps printed ids back to records; the pointers lead into data->obj_v, so data is released
    // only at the end.
    std::map<int, obj_t*> by_id;
    for (int i = 0; i < data->obj_n; i++)
        by_id[data->obj_v[i].id] = &data->obj_v[i];

    lines_[2] = "2 240 loc.txt";
    lines_[3] = "40 doc.txt";
    // The second number is the query count: 8 here gives the 8 rows expected below, and "3 2"
    // later gives 2.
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
                // atoi takes the number that starts each object line. Only the block's ids are
                // sorted, so a row with ids out of order fails.
                std::vector<int> block_ids;
                for (const std::string& line : b.objects)
                    block_ids.push_back(atoi(line.c_str()));
                std::sort(block_ids.begin(), block_ids.end());
                EXPECT_EQ(row.ids, block_ids); // ascending, the same set
                EXPECT_EQ(row.size, (int)row.ids.size());
                // 5e-5 is the most that rounding to four decimals can move a value.
                EXPECT_NEAR(row.cost, atof(b.cost.c_str()), 5e-5);
                EXPECT_GE(row.seconds, 0.0);
                EXPECT_EQ(row.repeats, 1);
                EXPECT_EQ(row.min, row.seconds) << "one timed call";
                EXPECT_EQ(row.max, row.seconds);
                EXPECT_EQ(row.status, "ok");

                std::vector<obj_t*> set;
                for (int id : row.ids) {
                    // Checked before the lookup, since by_id[id] would insert a null pointer for
                    // an unknown id.
                    ASSERT_EQ(by_id.count(id), 1u) << id;
                    set.push_back(by_id[id]);
                }
                query_t* q = ref_make_query(2, row.loc.data(), row.keys);
                EXPECT_TRUE(ref_is_answer(set, q));
                EXPECT_TRUE(ref_cost_eq(row.cost, ref_cost(atoi(measure), set, q)))
                    << row.cost << " vs " << ref_cost(atoi(measure), set, q);
                // Algorithm 1 must reach the optimum; algorithm 4 may cost more but not less, with
                // a relative slack of 1e-9 for rounding.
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
    // The run before left 8 rows, so finding 2 shows that none of them stayed.
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(parse_rows(read_file("queries.csv")).size(), 2u);
    release_data(data);
}
