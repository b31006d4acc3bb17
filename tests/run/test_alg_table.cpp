/* The algorithm and measure tables against what follows them: the README's
 * tables, the output of --list-algorithms and --list-measures, the
 * configuration check; and the program's other command-line flags. */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alg_table.h"
#include "config.h"
#include "core_e2e.h"
#include "core_tmpdir.h"
#include "irtree.h"
#include "measure.h"
#include "real_shape.h"
#include "records.h"

namespace {

// Splits on every separator. An empty piece between two separators is kept, but getline reports
// nothing after a trailing one, so "a\nb\n" gives two fields and an empty string gives none. The
// line counts and table cells checked below depend on this.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep))
        out.push_back(cur);
    return out;
}

std::string trim(const std::string& s)
{
    // Only spaces are stripped; tabs stay. For " 12 " a is 1 and b is 2, so two characters are
    // taken from position 1. A string of spaces alone leaves a at npos and must not reach substr.
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

/* Fields of one entry as --list-algorithms and the README show them. */
std::vector<std::string> entry_fields(const alg_entry_t* a)
{
    // The longest list, "1,2,3,4,5,6,7,8", takes 15 characters and its terminator, so 32 bytes are
    // enough.
    char accepts[32], exact[32];
    format_measures(a->accepts, ",", ",", accepts, sizeof accepts);
    format_measures(a->exact, ",", ",", exact, sizeof exact);
    // A max_q_key_n of 0 means no limit and is shown as a dash, as format_measures does for an
    // empty set.
    std::string limit = a->max_q_key_n > 0 ? "q_key_n<=" + std::to_string(a->max_q_key_n) : "-";
    // The order is that of the header line "alg_opt label accepts exact limits"; the callers
    // compare field by field, so a change here must be made in both printed tables too.
    return {std::to_string(a->alg_opt), a->label, accepts, exact, limit};
}

TEST(AlgTable, NumbersAreUniqueAndExactClaimsAreAccepted)
{
    for (int i = 0; i < alg_table_size(); i++) {
        const alg_entry_t* a = alg_table_entry(i);
        // Comparing pointers rather than numbers is what shows uniqueness: if two entries shared a
        // number, the lookup could return only one of them and the other would fail here.
        EXPECT_EQ(find_alg(a->alg_opt), a) << a->alg_opt;
        // The mask keeps the bits that are in exact but not in accepts. Exact {3, 8} with accepts
        // {3} would leave the bit of measure 8 and fail.
        EXPECT_EQ(a->exact & ~a->accepts, 0u) << a->alg_opt << " is exact for a measure it rejects";
        EXPECT_EQ(a->accepts & ~MEASURES_ALL, 0u) << a->alg_opt;
        EXPECT_NE(a->run, nullptr) << a->alg_opt;
        // A limit and its reason come as a pair: an entry has both or neither.
        EXPECT_EQ(a->max_q_key_n == 0, a->limit_why == nullptr) << a->alg_opt;
    }
    // 11 is a number that no entry carries, so the lookup has to return null rather than a
    // neighbouring entry.
    EXPECT_EQ(find_alg(11), nullptr);
}

// The separator goes between all members but the final pair, which is joined by the second string:
// with ", " and " and " the set {1, 2, 5, 6, 7} becomes "1, 2, 5, 6 and 7". A set of one uses
// neither, and the empty set is a dash.
TEST(AlgTable, MeasureListsSpellEverySet)
{
    char buf[32];
    struct {
        measure_set_t set;
        const char* sep;
        const char* last;
        const char* want;
    } cases[] = {
        {MEASURES_NONE, ",", ",", "-"},
        {MEASURE_BIT(3), ", ", " and ", "3"},
        {MEASURE_BIT(3) | MEASURE_BIT(8), ", ", " and ", "3 and 8"},
        {MEASURE_BIT(1) | MEASURE_BIT(2) | MEASURE_BIT(5) | MEASURE_BIT(6) | MEASURE_BIT(7), ", ", " and ",
         "1, 2, 5, 6 and 7"},
        {MEASURES_ALL, ",", ",", "1,2,3,4,5,6,7,8"},
    };
    for (auto& c : cases) {
        format_measures(c.set, c.sep, c.last, buf, sizeof buf);
        EXPECT_STREQ(buf, c.want);
    }
}

/* Fields of one measure as --list-measures and the README show them. */
std::vector<std::string> measure_fields(int m) { return {std::to_string(m), measure_name(m), measure_formula(m)}; }

/* The cells of the table rows of README section `title`, the header row
 * (starting with `header`) and the rule row left out. */
std::vector<std::vector<std::string>> readme_rows(const std::string& title, const std::string& header)
{
    // The path is absolute or relative as the build defines it, joined to the source folder. The
    // check can't be an ASSERT, which returns void; if the file is missing the rows stay empty and
    // the caller's row count fails.
    std::ifstream in(std::string(MEXO_SOURCE_DIR) + "/README.md");
    EXPECT_TRUE(in.good());
    std::string line;
    bool in_section = false;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(in, line)) {
        // Each second-level heading turns the section on or off, so reading stops counting rows at
        // the next one. A "### " heading doesn't match, as its third character is not a space, and
        // leaves the state alone.
        if (line.rfind("## ", 0) == 0)
            in_section = line == "## " + title;
        // A rule row such as "|---|" has no space after its first bar, so the "| " test drops it;
        // a rule row written with that space would be taken for data.
        if (!in_section || line.rfind("| ", 0) != 0 || line.rfind("| " + header, 0) == 0)
            continue;
        // Dropping the first bar makes cell 0 the first column. The closing bar adds no cell, but
        // a bar inside a cell's text would split it in two.
        std::vector<std::string> cells = split(line.substr(1), '|');
        for (std::string& c : cells)
            c = trim(c);
        rows.push_back(cells);
    }
    return rows;
}

/* The README's rows, in order, carry the table's number, name, measures,
 * exact measures and limits. */
TEST(AlgTable, ReadmeTableMatches)
{
    std::vector<std::vector<std::string>> rows = readme_rows("Algorithms", "`alg_opt`");
    // This must stop the test on a mismatch, because the loop indexes rows by table position.
    ASSERT_EQ((int)rows.size(), alg_table_size());
    for (int i = 0; i < alg_table_size(); i++) {
        std::vector<std::string> want = entry_fields(alg_table_entry(i));
        // The README may have further columns after the five compared ones; fewer would make the
        // indexing below run past the row.
        ASSERT_GE(rows[i].size(), want.size()) << "README row " << i + 1;
        for (size_t f = 0; f < want.size(); f++)
            EXPECT_EQ(rows[i][f], want[f]) << "README row " << i + 1 << " column " << f + 1;
    }
}

/* The README's cost-measure rows are the measures in number order, each
 * with its name and formula, and nothing else. */
TEST(MeasureTable, ReadmeTableMatches)
{
    std::vector<std::vector<std::string>> rows = readme_rows("Cost measures", "`cost_measure`");
    // Rows are reached by m - MEASURE_FIRST, so the count has to be right before the loop. Unlike
    // the algorithm table, whole rows are compared, and an extra column fails.
    ASSERT_EQ((int)rows.size(), MEASURE_LAST - MEASURE_FIRST + 1);
    for (int m = MEASURE_FIRST; m <= MEASURE_LAST; m++)
        EXPECT_EQ(rows[m - MEASURE_FIRST], measure_fields(m)) << "README row " << m;
}

/* Every measure outside an algorithm's accepted set and every q_key_n above
 * its limit stop the run; everything else passes. */
TEST(AlgTable, ConfigurationCheckFollowsTheTable)
{
    for (int i = 0; i < alg_table_size(); i++) {
        const alg_entry_t* a = alg_table_entry(i);
        for (int measure = 1; measure <= 8; measure++) {
            // Zeroing gives the fields not set below values that pass: low and high are both 0,
            // and tree_tag 0 means build. Only the measure and the keyword count can then cause a
            // refusal.
            mexo_config_t cfg = {};
            cfg.dim = 2;
            cfg.obj_n = 1;
            cfg.alg_opt = a->alg_opt;
            cfg.cost_measure = measure;
            // An algorithm with a limit is tried exactly at it, which must pass; one without gets
            // an arbitrary 3.
            cfg.q_key_n = a->max_q_key_n > 0 ? a->max_q_key_n : 3;
            mexo_error_t err;
            if (measure_in(a->accepts, measure)) {
                EXPECT_TRUE(check_config(&cfg, &err)) << err.message;
                if (a->max_q_key_n > 0) {
                    // One above the limit is the smallest count that must be refused, so the two
                    // checks together pin the boundary.
                    cfg.q_key_n++;
                    EXPECT_FALSE(check_config(&cfg, &err)) << a->alg_opt;
                    EXPECT_NE(strstr(err.message, "q_key_n must be at most"), nullptr) << err.message;
                }
            } else {
                EXPECT_FALSE(check_config(&cfg, &err)) << a->alg_opt << " measure " << measure;
                // The text is checked as well as the result, so that a refusal for some other
                // reason doesn't count as success.
                EXPECT_NE(strstr(err.message, "serves the cost measures"), nullptr) << err.message;
            }
        }
    }
}

using MexoFlagsTest = MexoRunTest;

TEST_F(MexoFlagsTest, ListAlgorithmsPrintsTheTableForScripts)
{
    mexo_run r = run_with("--list-algorithms");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = split(r.out, '\n');
    // One header line and one line per entry. The newline that ends the output adds no empty line,
    // given how split works.
    ASSERT_EQ((int)lines.size(), alg_table_size() + 1);
    EXPECT_EQ(lines[0], "alg_opt\tlabel\taccepts\texact\tlimits");
    for (int i = 0; i < alg_table_size(); i++)
        EXPECT_EQ(split(lines[i + 1], '\t'), entry_fields(alg_table_entry(i))) << lines[i + 1];
    EXPECT_TRUE(old_outputs_intact());
}

TEST_F(MexoFlagsTest, ListMeasuresPrintsTheTableForScripts)
{
    mexo_run r = run_with("--list-measures");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = split(r.out, '\n');
    // LAST - FIRST + 1 measures and the header line make the 2. Measure m is therefore on line m -
    // MEASURE_FIRST + 1.
    ASSERT_EQ((int)lines.size(), MEASURE_LAST - MEASURE_FIRST + 2);
    EXPECT_EQ(lines[0], "cost_measure\tname\tcost");
    for (int m = MEASURE_FIRST; m <= MEASURE_LAST; m++)
        EXPECT_EQ(split(lines[m - MEASURE_FIRST + 1], '\t'), measure_fields(m)) << lines[m - MEASURE_FIRST + 1];
    EXPECT_TRUE(old_outputs_intact());
}

TEST_F(MexoFlagsTest, HelpAndVersionPrintAndRunNothing)
{
    mexo_run h = run_with("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("usage: mexo", 0), 0u) << h.out;
    for (const char* word : {"config.txt", "result.txt", "queries.csv", "stat.txt", "--list-algorithms",
                             "--list-measures", "MEXO_TIME_LIMIT_S", "MEXO_MEMORY_LIMIT_MB", "MEXO_REPEAT"})
        EXPECT_TRUE(contains(h.out, word)) << word;
    EXPECT_TRUE(contains(h.out, std::string(MEXO_SOURCE_DIR) + "/README.md"));

    mexo_run v = run_with("--version");
    EXPECT_EQ(v.status, 0);
    ASSERT_EQ(v.out.rfind("mexo ", 0), 0u) << v.out;
    // The two markers enclose the commit and are 9 and 8 characters long, which is where the
    // offsets below come from. In "mexo 1 (commit unknown, build Debug)" at is 6 and build is 22,
    // so the commit starts at 15 and has 22 - 6 - 9 = 7 characters.
    size_t at = v.out.find(" (commit ");
    size_t build = v.out.find(", build ");
    // Both positions must be real before they enter the arithmetic; npos would wrap around and
    // give a meaningless substring.
    ASSERT_NE(at, std::string::npos) << v.out;
    ASSERT_NE(build, std::string::npos) << v.out;
    std::string commit = v.out.substr(at + 9, build - at - 9);
    EXPECT_EQ(v.out.substr(build + 8), std::string(MEXO_TEST_BUILD_TYPE) + ")\n");
    // Either the word "unknown" or a full hash of 40 lower-case hexadecimal digits; a shortened
    // hash or one with a suffix fails.
    EXPECT_TRUE(commit == "unknown" || (commit.size() == 40 && commit.find_first_not_of("0123456789abcdef") ==
                                                                    std::string::npos))
        << commit;
    EXPECT_TRUE(old_outputs_intact());
}

TEST_F(MexoFlagsTest, AnyOtherArgumentIsAUsageError)
{
    // Valid flags are refused too when combined or followed by another word. The usage text goes
    // to the error stream and standard output stays empty, so a script reading it gets nothing.
    for (const char* args : {"--bogus", "-h", "config.txt", "--help --version", "--list-algorithms x", "--list-measures --help", "''"}) {
        mexo_run r = run_with(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_TRUE(contains(r.err, "usage: mexo")) << args;
        EXPECT_TRUE(old_outputs_intact()) << args;
    }
}

} // namespace
