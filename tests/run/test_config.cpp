/* Reading config.txt: conversions, the optional seed, the checks made after
 * reading, the labels, and every input error with its message and exit
 * status. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alg_table.h"
#include "config.h"
#include "config_fixture.h"
#include "core_tmpdir.h"
#include "error_match.h"
#include "measure.h"

namespace {

// Thirteen items, from cost_measure to high, without the optional fourteenth, the seed.
const char* const kGoodConfig = "1\n4\n2 3 loc.txt\n100 doc.txt\n0 tree.txt\n2 1\n0 100\n";

} // namespace

// The tests write config.txt by its bare name, which relies on the base fixture working in a
// temporary folder.
class Config : public TmpDirTest {
protected:
    // Filled in by the reader and by check_config on failure; the tests look at its message only
    // after a failed call or to explain an unexpected one.
    mexo_error_t err_;
};

TEST_F(Config, ReadsEveryItemInOrder)
{
    // The items follow each other in a fixed order and are recognised by position alone: 3 is the
    // measure, 82 the algorithm, and the last, 99, the seed.
    write_file("config.txt", "3\n  82\n2 1000 data/loc.txt\n77 data/doc.txt\n1 t.txt\n4 10\n10 40\n99\n");
    // The caller owns the returned configuration and releases it with free.
    mexo_config_t* cfg = read_config_mexo(&err_);
    EXPECT_EQ(cfg->cost_measure, 3);
    EXPECT_EQ(cfg->alg_opt, 82);
    EXPECT_EQ(cfg->dim, 2);
    EXPECT_EQ(cfg->obj_n, 1000);
    EXPECT_STREQ(cfg->loc_file, "data/loc.txt");
    EXPECT_EQ(cfg->key_n, 77);
    EXPECT_STREQ(cfg->doc_file, "data/doc.txt");
    EXPECT_EQ(cfg->tree_tag, 1);
    EXPECT_STREQ(cfg->tree_file, "t.txt");
    EXPECT_EQ(cfg->q_key_n, 4);
    EXPECT_EQ(cfg->q_set_size, 10);
    EXPECT_EQ(cfg->low, 10);
    EXPECT_EQ(cfg->high, 40);
    // prune_opt is no item of the file; the reader leaves it at 0.
    EXPECT_EQ(cfg->prune_opt, 0);
    // The reader seeds the C library's generator as a side effect. This has to be the first draw
    // after reading, because it is compared with the first draw after srand(99).
    int drawn = rand();
    srand(99);
    EXPECT_EQ(drawn, rand());
    free(cfg);
}

TEST_F(Config, IntegersConvertLikePercentI)
{
    // Octal and hexadecimal prefixes; line breaks carry no meaning.
    write_file("config.txt", "010 0x10 -0x2 +7 l 5 d 0 t 0 0 0 100");
    // "010" is octal 8, "0x10" is 16 and "-0x2" is -2. Reading doesn't judge ranges: a dim of -2
    // gets through here and is refused only by check_config.
    mexo_config_t* cfg = read_config_mexo(&err_);
    EXPECT_EQ(cfg->cost_measure, 8);
    EXPECT_EQ(cfg->alg_opt, 16);
    EXPECT_EQ(cfg->dim, -2);
    EXPECT_EQ(cfg->obj_n, 7);
    free(cfg);
}

TEST_F(Config, MissingSeedMeansSeedOne)
{
    write_file("config.txt", kGoodConfig);
    mexo_config_t* cfg = read_config_mexo(&err_);
    // The two draws are made in this order, since each declarator is a complete step of its own;
    // the comparison after srand(1) depends on it.
    int a = rand(), b = rand();
    free(cfg);
    srand(1);
    EXPECT_EQ(a, rand());
    EXPECT_EQ(b, rand());
    // The same file gives the same sequence again.
    cfg = read_config_mexo(&err_);
    // The second read has to seed again; without that, this draw would be the third of the running
    // sequence and not the first.
    EXPECT_EQ(a, rand());
    free(cfg);
}

TEST_F(Config, PathOf255CharactersFits)
{
    // 255 is the longest path accepted; the error cases below use 256.
    std::string path(255, 'p');
    write_file("config.txt", "1 4 2 3 " + path + " 1 d 0 t 1 1 0 100");
    mexo_config_t* cfg = read_config_mexo(&err_);
    EXPECT_EQ(std::string(cfg->loc_file), path);
    // The item after the long path shows that reading went on at the right place.
    EXPECT_STREQ(cfg->doc_file, "d");
    free(cfg);
}

TEST_F(Config, ReadingErrorsNameTheItem)
{
    // One character more than a path may have, used for both loc_file and tree_file.
    std::string long_path(256, 'p');
    struct {
        std::string text, message;
    } cases[] = {
        {"", "item 1 \\(cost_measure\\) is missing"},
        {"1 4 2", "item 4 \\(obj_n\\) is missing"},
        {"1 4 2 3 l 5 d 0 t 1 1 0", "item 13 \\(high\\) is missing"},
        {"1 four", "item 2 \\(alg_opt\\) is not an integer: \"four\""},
        {"1 4 2 3x l", "item 4 \\(obj_n\\) is not an integer: \"3x\""},
        {"1 4 2 08 l", "item 4 \\(obj_n\\) is not an integer"},
        {"1 4 2 99999999999 l", "item 4 \\(obj_n\\) is an integer beyond the range of an int"},
        {"1 4 2 3 " + long_path + " 5 d", "item 5 \\(loc_file\\) is longer than 255 characters"},
        {"1 4 2 3 l 5 d 0 " + long_path, "item 9 \\(tree_file\\) is longer than 255 characters"},
        {"1 4 2 3 l 5 d 0 t 1 1 0 100 seven", "item 14 \\(seed\\) is not an integer"},
        {"1 4 2 3 l 5 d 0 t 1 1 0 100 7 garbage more", "item 15 \\(after the seed\\) is more than the file may hold: \"garbage\""},
        {"1 4 2 3 l 5 d 0 t 1 1 0 100\n7\n\n8\n", "item 15 \\(after the seed\\) is more than the file may hold: \"8\""},
        {std::string("1 4 2 3 loc.txt\0junk 5 d", 24), "item 5 \\(loc_file\\) holds a NUL byte"},
        {std::string("1 4 2\0 3", 8), "item 3 \\(dim\\) holds a NUL byte"},
        {std::string("1 4 2 3 l 5 d 0 t 1 1 0 100 7\0", 30), "item 14 \\(seed\\) is not an integer"},
    };
    // Reading stops at the first bad item: "1 four" also lacks items 3 to 13, yet the message
    // names item 2. "08" fails because the leading 0 makes it octal, where 8 is no digit. The
    // texts with a NUL byte are built with an explicit length, as the literal would otherwise end
    // at that byte.
    for (auto& c : cases) {
        write_file("config.txt", c.text);
        EXPECT_EQ(read_config_mexo(&err_), nullptr) << c.text;
        EXPECT_EQ(error_status(&err_), 1) << c.text;
        // The expected texts are regular expressions, hence the escaped parentheses. The closing
        // class requires the message to end its phrase there, with a full stop or a colon.
        EXPECT_TRUE(matches(err_.message, "^config.txt: " + c.message + "[.:]")) << err_.message;
    }
}

TEST_F(Config, MissingOrFolderFileIsAnError)
{
    EXPECT_EQ(read_config_mexo(&err_), nullptr);
    EXPECT_STREQ(err_.message, "The mexo_config file cannot be opened: config.txt: No such file or directory.");
    EXPECT_EQ(error_status(&err_), 1);
    // A folder of the right name gets its own message, without the system's error text that a
    // missing file has.
    ASSERT_EQ(mkdir("config.txt", 0755), 0);
    EXPECT_EQ(read_config_mexo(&err_), nullptr);
    EXPECT_STREQ(err_.message, "The mexo_config file cannot be opened: config.txt is a directory.");
    rmdir("config.txt");
}

TEST_F(Config, ChecksAfterReading)
{
    struct {
        const char* field;
        int value;
        const char* message;
    } cases[] = {
        {"dim", 0, "dim must be at least 1, not 0"},
        {"obj_n", -1, "obj_n must be at least 1, not -1"},
        {"obj_n", 0, "obj_n must be at least 1, not 0"},
        {"low", -1, "low must be 0 to 100, not -1"},
        {"low", 101, "low must be 0 to 100, not 101"},
        {"high", 101, "high must be 0 to 100, not 101"},
        {"low", 60, "low \\(60\\) must not exceed high \\(50\\)"},
        {"q_key_n", -3, "q_key_n must be at least 1, not -3"},
        {"q_key_n", 0, "q_key_n must be at least 1, not 0"}, // a query without keywords has no answer to find
        {"q_set_size", -1, "q_set_size must not be negative, not -1"},
        {"tree_tag", 3, "tree_tag must be 0 \\(build\\), 1 \\(load\\) or 2 \\(load its snapshot\\), not 3"},
        {"tree_tag", -1, "tree_tag must be 0 \\(build\\), 1 \\(load\\) or 2 \\(load its snapshot\\), not -1"},
        {"alg_opt", 11, "alg_opt 11 is not an algorithm number; the numbers are 1 2 3 4 5 6 7 8 9 10 32 52 82"},
        {"alg_opt", 0, "alg_opt 0 is not an algorithm number"},
    };
    for (auto& c : cases) {
        // Each case starts from a fresh configuration that passes, so the one field changed below
        // is the sole cause of the refusal. With high at 50, a low of 60 is within 0 to 100 and
        // breaks only the order of the two.
        mexo_config_t cfg = config_for(2, 5);
        cfg.alg_opt = 1;
        cfg.high = 50;
        cfg.q_key_n = 1;
        // Picks the member to overwrite by its name. A name that matches none of the comparisons
        // ends up at alg_opt, so a new field in the cases needs a branch here.
        int* field = !strcmp(c.field, "dim")          ? &cfg.dim
                     : !strcmp(c.field, "low")        ? &cfg.low
                     : !strcmp(c.field, "high")       ? &cfg.high
                     : !strcmp(c.field, "obj_n")      ? &cfg.obj_n
                     : !strcmp(c.field, "q_key_n")    ? &cfg.q_key_n
                     : !strcmp(c.field, "q_set_size") ? &cfg.q_set_size
                     : !strcmp(c.field, "tree_tag")   ? &cfg.tree_tag
                                                      : &cfg.alg_opt;
        *field = c.value;
        EXPECT_FALSE(check_config(&cfg, &err_)) << c.field << " " << c.value;
        // Only the start of the message is matched, which is why the case for alg_opt 0 can leave
        // out the list of numbers.
        EXPECT_TRUE(matches(err_.message, std::string("^config.txt: ") + c.message)) << err_.message;
    }
    // Every number of the algorithm table and both tree tags pass.
    for (int pos = 0; pos < alg_table_size(); pos++)
        for (int tag = 0; tag <= 1; tag++) {
            mexo_config_t cfg = config_for(1, 1);
            cfg.alg_opt = alg_table_entry(pos)->alg_opt;
            cfg.tree_tag = tag;
            // 1 is the smallest count allowed, so it is within the limit of every algorithm that
            // has one.
            cfg.q_key_n = 1;
            EXPECT_TRUE(check_config(&cfg, &err_)) << err_.message;
        }
}

TEST(ConfigLabels, Tables)
{
    EXPECT_STREQ(measure_name(1), "MaxMax");
    EXPECT_STREQ(measure_name(4), "max");
    EXPECT_STREQ(measure_name(8), "SumMax2");
    // Numbers just outside 1 to 8 give null and not an empty name, so a caller has to test before
    // printing.
    EXPECT_EQ(measure_name(0), nullptr);
    EXPECT_EQ(measure_name(9), nullptr);
    EXPECT_STREQ(alg_label(1), "Unified-Exact");
    EXPECT_STREQ(alg_label(6), "Vesp-Exact");
    EXPECT_STREQ(alg_label(52), "Korr-Appro2-new");
    EXPECT_STREQ(alg_label(82), "Sum-Exact-new");
    EXPECT_STREQ(alg_label(10), "Cover-Exact");
    EXPECT_EQ(alg_label(11), nullptr);
    // The thirteen are 1 to 10, 32, 52 and 82, the same numbers that the refusal of alg_opt 11
    // lists. Adding an algorithm means changing both expectations.
    EXPECT_EQ(alg_table_size(), 13);
}
