/* Reading the dataset files: location records, keyword-line splitting,
 * frequency counts, accounted memory, progress lines, and every input error
 * with its message and exit status. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "config_fixture.h"
#include "core_tmpdir.h"
#include "error_match.h"
#include "data_load.h"
#include "dataset.h"
#include "test_tree.h"

namespace {

// Collects the keywords in list order, which the tests compare with file order. The head node
// carries no keyword and is skipped, so an object without keywords gives an empty vector.
std::vector<double> keys_of(k_node_t* head)
{
    std::vector<double> v;
    for (k_node_t* k = head->next; k != NULL; k = k->next)
        v.push_back(k->key);
    return v;
}

} // namespace

class DataLoad : public TmpDirTest {
protected:
    // Filled by each load and holding the counts of that load alone; tests that load several times
    // compare it exactly without clearing it.
    key_freq_t map_;
    // Returns 0 for a keyword that has no entry, so a missing keyword shows as a wrong count and
    // not as a null access.
    int freq_of(double key)
    {
        const key_freq_pair_t* p = key_freq_find(&map_, key);
        return p == NULL ? 0 : p->freq;
    }
    mexo_error_t err_;
    // Loads loc.txt and doc.txt with the counters of test_mem. The result is null on failure, with
    // the reason in err_; otherwise the caller gives it back with release_data.
    data_t* load(int dim, int obj_n)
    {
        mexo_config_t cfg = config_for(dim, obj_n);
        // The value plays no part in loading: the tests below read thousands of different keywords
        // with it.
        cfg.key_n = 42;
        return read_data_mexo(&test_mem, &cfg, &map_, &err_);
    }
};

TEST_F(DataLoad, LocationRecords)
{
    /* Separators: a punctuation character or blanks, with blanks around a
     * character allowed; blank lines are skipped. */
    write_file("loc.txt", "17,103.25,-36.5\n010 ; 1;2\n0x1f,0,7e1\n\n \t\n 9 1\t1\n12 , 3 ,4\nextra\n");
    // The ids have to match the location file record by record, by value and not by spelling:
    // there "010" is octal 8 and "0x1f" is 31.
    write_file("doc.txt", "17\n8\n31\n9\n12\n");
    testing::internal::CaptureStdout();
    data_t* d = load(2, 5);
    // One progress line, for the object at index 0, with its id 17. The line "extra" is the sixth
    // record and isn't read, since obj_n is 5.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\t17\n");
    EXPECT_EQ(d->dim, 2);
    EXPECT_EQ(d->obj_n, 5);
    struct { int id; float x, y; } expect[] = {{17, 103.25f, -36.5f}, {8, 1, 2}, {31, 0, 70}, {9, 1, 1}, {12, 3, 4}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(d->obj_v[i].id, expect[i].id) << i;
        // Exact comparison is right here, as all these coordinates have an exact float form. Each
        // object is a point, so min and max must both equal the coordinate.
        EXPECT_EQ(d->obj_v[i].MBR[0].min, expect[i].x) << i;
        EXPECT_EQ(d->obj_v[i].MBR[0].max, expect[i].x) << i;
        EXPECT_EQ(d->obj_v[i].MBR[1].min, expect[i].y) << i;
        EXPECT_EQ(d->obj_v[i].MBR[1].max, expect[i].y) << i;
    }
    release_data(d);
}

TEST_F(DataLoad, KeywordLines)
{
    std::string long_line = "4";
    std::vector<double> long_keys;
    // 3000 keywords of four digits and a comma each make a line of 15001 characters, far beyond a
    // usual line buffer.
    for (int k = 0; k < 3000; k++) {
        long_line += "," + std::to_string(1000 + k);
        long_keys.push_back(1000 + k);
    }
    struct {
        std::string line;
        std::vector<double> keys;
    } cases[] = {
        {"17,5,230,5", {5, 230, 5}},       // duplicates kept, file order
        {"18", {}},                        // only the id
        {"19,7,", {7}},                    // a trailing separator adds no keyword
        {"20 8  9 , 10 ", {8, 9, 10}},     // spaces and commas, empty tokens skipped
        {"025,0,007", {0, 7}},             // the id as "%i" reads it (octal 21), keywords decimal
        {long_line, long_keys},            // a line of any length is one object
        {"22,6\r", {6}},                   // a carriage return belongs to the line end
        {"23,999999999,1000000000,2147483646", {999999999, 1000000000, 2147483646}}, // 9, 10 digits, largest
    };
    std::string loc, doc;
    int n = sizeof(cases) / sizeof(cases[0]);
    for (int i = 0; i < n; i++) {
        /* The location file's ids are the keyword file's. */
        loc += cases[i].line.substr(0, cases[i].line.find_first_of(" ,\r")) + ",0,0\n";
        doc += cases[i].line + "\n";
        // The blank lines stand between the second and third records; if they counted as records,
        // every later id would be compared with the wrong location.
        if (i == 1)
            doc += "\n \t\r\n"; // blank lines between records are skipped
    }
    write_file("loc.txt", loc);
    write_file("doc.txt", doc);
    // The memory figures checked at the end must come from this load alone, so the counters are
    // cleared just before it.
    reset_test_counters();
    testing::internal::CaptureStdout();
    data_t* d = load(2, n);
    testing::internal::GetCapturedStdout();

    std::map<double, double> counts; // brute-force frequency of every entry
    int entries = 0;
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(keys_of(d->obj_v[i].k_head), cases[i].keys) << cases[i].line.substr(0, 40);
        // Each entry counts, not each object: the line "17,5,230,5" adds 2 to keyword 5.
        for (double k : cases[i].keys)
            counts[k] += 1, entries++;
    }
    // Equal sizes rule out extra keywords in the loader's counts, which the loop over the expected
    // ones couldn't notice.
    EXPECT_EQ(map_.pairs.size(), counts.size());
    for (auto& kv : counts)
        EXPECT_EQ(freq_of(kv.first), kv.second) << kv.first;
    EXPECT_EQ(freq_of(5), 2);
    // Each keyword entry is charged 24 bytes. The cases hold 3 + 0 + 1 + 3 + 2 + 3000 + 1 + 3 =
    // 3013 entries, so 72312 bytes. The peak is the same figure, so loading charges nothing that
    // it later takes back.
    EXPECT_FLOAT_EQ(test_mem.v, 24.0f * entries);
    EXPECT_FLOAT_EQ(test_mem.peak, 24.0f * entries);
    release_data(d);
}

TEST_F(DataLoad, ProgressLineEvery100000Objects)
{
    // Not a multiple of 100000, so that the last progress line comes well before the end: lines
    // appear at 0, 100000 and 200000.
    const int n = 250000;
    std::string loc, doc;
    // The longest line, "250000,1,2" and its newline, has 11 characters, so 12 for each object
    // avoids any regrowth.
    loc.reserve(n * 12);
    for (int i = 0; i < n; i++) {
        loc += std::to_string(i + 1) + ",1,2\n";
        doc += std::to_string(i + 1) + ",3\n";
    }
    write_file("loc.txt", loc);
    write_file("doc.txt", doc);
    testing::internal::CaptureStdout();
    data_t* d = load(2, n);
    // Each line holds the object's index and its id, which here is one higher because the ids
    // start at 1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\t1\n100000\t100001\n200000\t200001\n");
    EXPECT_EQ(freq_of(3), n);
    release_data(d);
}

TEST_F(DataLoad, InputErrors)
{
    // The messages are regular expressions. The overflow limit is for 2 dimensions: coordinates at
    // -6.52191e18 and 6.52191e18 differ by about 1.304e19, whose square is about 1.701e38, and two
    // of these reach the largest float, about 3.403e38.
    struct {
        std::string loc, doc;
        int obj_n;
        std::string message;
        // Left out by all cases but the one that asks for 3 dimensions of a file with two.
        int dim = 2;
    } cases[] = {
        {"1,0,0\n2,0,0\n", "1\n2\n3\n", 3, "^loc.txt: 2 records found, but obj_n is 3.\n$"},
        {"1,0,0\n2,0,0\n3,0,0\n", "1,4\n2\n", 3, "^doc.txt: 2 records found, but obj_n is 3.\n$"},
        {"1,0,0\n2,0,0\n", "", 2, "^doc.txt: 0 records found, but obj_n is 2.\n$"},
        {"1,0,0\nab,0,0\n", "1\n2\n", 2, "^loc.txt: record 2: the id is not a number.\n$"},
        {"1,0,0\n2,zz,0\n", "1\n2\n", 2, "^loc.txt: record 2: a coordinate is missing or not a number.\n$"},
        {"1,0,0\n2,5", "1\n2\n", 2, "^loc.txt: record 2: the line holds 1 of the 2 coordinates.\n$"},
        {"1,0,0\n2,5\n,6\n", "1\n2\n", 2, "^loc.txt: record 2: the line holds 1 of the 2 coordinates.\n$"},
        {"1,0,0\n2,0,0\n", "1\n2\n", 1, "^loc.txt: record 1: the line holds 2 of the 3 coordinates.\n$", 3},
        {"1,0,0,5\n", "1\n", 1, "^loc.txt: record 1: the line holds more than the 2 coordinates.\n$"},
        {"1,0,0 x\n", "1\n", 1, "^loc.txt: record 1: the line holds more than the 2 coordinates.\n$"},
        {"1,0,nan\n", "1\n", 1, "^loc.txt: record 1: coordinate 2 is not a finite float.\n$"},
        {"1,inf,0\n", "1\n", 1, "^loc.txt: record 1: coordinate 1 is not a finite float.\n$"},
        {"1,-INFINITY,0\n", "1\n", 1, "^loc.txt: record 1: coordinate 1 is not a finite float.\n$"},
        {"1,1e39,0\n", "1\n", 1, "^loc.txt: record 1: coordinate 1 is not a finite float.\n$"},
        {std::string("1,0\0,0\n", 7), "1\n", 1, "^loc.txt: record 1: a coordinate is not preceded by a separator.\n$"},
        {"99999999999,0,0\n", "1\n", 1, "^loc.txt: record 1: the id does not fit an int.\n$"},
        {"-2147483649,0,0\n", "1\n", 1, "^loc.txt: record 1: the id does not fit an int.\n$"},
        {"5,0,0\n6,0,0\n5,1,1\n", "5\n6\n5\n", 3, "^loc.txt: records 1 and 3 have the same id 5.\n$"},
        {"900000,0,0\n7,0,0\n900000,1,1\n", "1\n", 3, "^loc.txt: records 1 and 3 have the same id 900000.\n$"},
        {"1,0,0\n2,0,0\n", "1\n3\n", 2, "^doc.txt: record 2: the id 3 is not the location file's id 2 of this record.\n$"},
        {"1,0,0\n2,0,0\n", "2\n1\n", 2, "^doc.txt: record 1: the id 2 is not the location file's id 1 of this record.\n$"},
        {"1,0,0\n", "99999999999,3\n", 1, "^doc.txt: record 1: the id 99999999999 is not the location file's id 1"},
        {"1,0,0\n2x5x6\n", "1\n2\n", 2, "^loc.txt: record 2: a coordinate is not preceded by a separator.\n$"},
        // a float form the loader does not read is named as such, not taken for separators
        {"1,0x1p3,0\n", "1\n", 1, "^loc.txt: record 1: coordinate 1 \"0x1p3\" is not a decimal number, the only form read.\n$"},
        {"1,0,5km\n", "1\n", 1, "^loc.txt: record 1: coordinate 2 \"5km\" is not a decimal number, the only form read.\n$"},
        // squared differences of float coordinates beyond about 6.5e18 (2 dimensions) are infinite
        {"1,2e38,0\n", "1\n", 1, "^loc.txt: record 1: coordinate 1 is 2e\\+38, beyond 6.52191e\\+18, where squared distances overflow.\n$"},
        {"1,0,-7e18\n", "1\n", 1, "^loc.txt: record 1: coordinate 2 is -7e\\+18, beyond 6.52191e\\+18,"},
        {"1,0,0\n2,5-6\n", "1\n2\n", 2, "^loc.txt: record 2: a coordinate is not preceded by a separator.\n$"},
        {"1,0,0\n2,0,0\n", "1\n\n \t\n", 2, "^doc.txt: 1 records found, but obj_n is 2.\n$"}, // blank lines skipped
        {"1,0,0\n2,0,0\n", "1\nx,5\n", 2, "^doc.txt: record 2: the id is not a number.\n$"},
        {"1,0,0\n2,0,0\n", "1,3\n2,4,-5\n", 2, "^doc.txt: record 2: a keyword id is negative or too large.\n$"},
        {"1,0,0\n2,0,0\n", "1,3\n2,99999999999\n", 2, "^doc.txt: record 2: a keyword id is negative or too large.\n$"},
        {"1,0,0\n2,0,0\n", "1,3\n2,2147483647\n", 2, "^doc.txt: record 2: a keyword id is negative or too large.\n$"},
        {"1,0,0\n", "1,abc\n", 1, "^doc.txt: record 1: keyword \"abc\" is not a whole number.\n$"},
        {"1,0,0\n", "1,5abc\n", 1, "^doc.txt: record 1: keyword \"5abc\" is not a whole number.\n$"},
        {"1,0,0\n", "1,1e3\n", 1, "^doc.txt: record 1: keyword \"1e3\" is not a whole number.\n$"},
        {"1,0,0\n", "1,2.5\n", 1, "^doc.txt: record 1: keyword \"2.5\" is not a whole number.\n$"},
        {"1,0,0\n", "1,4\t5\n", 1, "^doc.txt: record 1: keyword \"4\t5\" is not a whole number.\n$"},
        {"1,0,0\n", std::string("1,5\0" "7,8\n", 8), 1, "^doc.txt: record 1: keyword \"5\\?7\" is not a whole number.\n$"},
    };
    // Errors in the location file are reported first: the case with id 900000 twice has a keyword
    // file that is also too short, yet the message is about loc.txt. A NUL byte inside a keyword
    // is shown as a question mark. Of the large keyword ids, 2147483647 is refused, while
    // 2147483646 loads in the test above.
    for (auto& c : cases) {
        write_file("loc.txt", c.loc);
        write_file("doc.txt", c.doc);
        EXPECT_EQ(load(c.dim, c.obj_n), nullptr) << c.message;
        EXPECT_EQ(err_.code, ERR_INPUT) << c.message;
        // The message itself has no newline; one is added because most patterns end with it.
        // Patterns without the closing "$" check only the beginning, leaving the rest of a long
        // message open.
        EXPECT_TRUE(matches(std::string(err_.message) + "\n", c.message)) << err_.message;
    }
    // The location file is valid here, so that the failure can come only from the absent keyword
    // file.
    write_file("loc.txt", "1,0,0\n2,0,0\n");
    remove("doc.txt");
    /* A file that cannot be opened is returned to the caller, which prints it. */
    EXPECT_EQ(load(2, 2), nullptr);
    EXPECT_EQ(err_.code, ERR_INPUT);
    EXPECT_STREQ(err_.message, "Cannot open the doc file doc.txt: No such file or directory.");
    remove("loc.txt");
    // Now both files are absent, and the error names the location file.
    EXPECT_EQ(load(2, 2), nullptr);
    EXPECT_STREQ(err_.message, "Cannot open the loc file loc.txt: No such file or directory.");
}

TEST_F(DataLoad, RecordsAfterObjNAreIgnored)
{
    // The third line of each file would be refused if it were parsed, so a successful load shows
    // that reading stops after obj_n records.
    write_file("loc.txt", "1,0,0\n2,0,0\nbroken\n");
    write_file("doc.txt", "1,4\n2,4\n-x,-1\n");
    testing::internal::CaptureStdout();
    data_t* d = load(2, 2);
    testing::internal::GetCapturedStdout();
    // Only keyword 4 is counted; the bad keyword on the third line left nothing behind.
    EXPECT_EQ(map_.pairs.size(), 1u);
    EXPECT_EQ(freq_of(4), 2);
    release_data(d);
}

/* The loader's counts against brute force and against the counts of the
 * dataset's lists, in ascending keyword order, for ids by first appearance,
 * ids in no order, ids on both sides of the counting table's limit (which
 * lies about 1024 ids past the file's separators) and the largest id. */
TEST_F(DataLoad, CountsAreTheListsCounts)
{
    struct {
        const char* why;
        // Each string is one record's keywords and an empty one a record with its id alone. The
        // large values also test precision: 2147483646 has no exact float form, but a double holds
        // it.
        std::vector<std::string> lines; // keywords after each record's id
    } cases[] = {
        {"ids by first appearance, one nearly everywhere, repeats",
         {"0,1,2", "0,3", "0,1,1", "4", "0,2,5,3", "0,6", "", "0,0,7"}},
        {"ids in no order, gaps", {"90,3", "3,17", "250", "17,3,90"}},
        {"no keywords", {"", ""}},
        {"ids around the table's limit", {"1030,1020,1031", "1031,4000", "1020,1040,1025"}},
        {"ids past the table, repeated", {"5,20000000", "2147483646,5", "20000000", "2147483646,16777216"}},
    };
    for (auto& c : cases) {
        std::string loc, doc;
        // Expected counts worked out from the text alone, without the loader. In the first case
        // keyword 0 comes to 7, as it occurs in six records and twice in the last of them.
        std::map<double, double> brute;
        for (size_t i = 0; i < c.lines.size(); i++) {
            loc += std::to_string(i + 1) + ",0,0\n";
            // The comma is left out for an empty record, so its line is the bare id.
            doc += std::to_string(i + 1) + (c.lines[i].empty() ? "" : "," + c.lines[i]) + "\n";
            std::stringstream in(c.lines[i]);
            std::string tok;
            while (std::getline(in, tok, ','))
                brute[std::stod(tok)] += 1;
        }
        write_file("loc.txt", loc);
        write_file("doc.txt", doc);
        testing::internal::CaptureStdout();
        data_t* d = load(2, (int)c.lines.size());
        testing::internal::GetCapturedStdout();
        std::map<double, double> made;
        // Below every keyword the loader accepts, since negative ones are refused, so the first
        // comparison holds even for keyword 0.
        double prev = -1;
        for (const key_freq_pair_t& p : map_.pairs) {
            // Strictly less, so that the same keyword listed twice in a row fails as well as a
            // wrong order. The map filled below would hide both.
            EXPECT_LT(prev, p.key) << c.why << ": ascending and distinct";
            prev = p.key;
            made[p.key] = p.freq;
        }
        EXPECT_EQ(made, brute) << c.why;
        key_freq_t listed;
        // Counts again from the keyword lists of the loaded objects, a second route to the same
        // figures as those collected while reading.
        count_key_freq(d, &listed);
        // The loop below uses one index for both lists, so their sizes must agree before it
        // starts.
        ASSERT_EQ(listed.pairs.size(), map_.pairs.size()) << c.why;
        for (size_t i = 0; i < listed.pairs.size(); i++) {
            EXPECT_EQ(listed.pairs[i].key, map_.pairs[i].key) << c.why;
            EXPECT_EQ(listed.pairs[i].freq, map_.pairs[i].freq) << c.why;
        }
        release_data(d);
    }
}
