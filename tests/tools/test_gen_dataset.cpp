/* The dataset generator: determinism for a seed, the ranges its options
 * promise, skewed keyword frequencies, the shape of the gazetteer profiles,
 * and files the loader accepts. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sys/wait.h>
#include <vector>

#include "config_fixture.h"
#include "config.h"
#include "core_tmpdir.h"
#include "data_load.h"
#include "dataset.h"
#include "test_tree.h"

namespace {

// Returns the raw wait status from system(), not the exit code: 0 means a normal exit with status
// 0, and other results must be taken apart with WIFEXITED and WEXITSTATUS. The arguments reach the
// shell unquoted, so spaces separate them. Each call overwrites gen_err.txt, which therefore holds
// the messages of the latest run alone.
int gen(const std::string& args)
{
    std::string cmd = std::string("'") + GEN_DATASET_BIN + "' " + args + " 2>gen_err.txt";
    return system(cmd.c_str());
}

} // namespace

class CoreGenDataset : public TmpDirTest {};

TEST_F(CoreGenDataset, SameSeedSameFilesOtherSeedOtherFiles)
{
    // The trailing space matters, because each call appends its own options directly to this
    // string.
    const std::string opts = "--n 300 --keys 2-4 --vocab 50 --clusters 3 ";
    ASSERT_EQ(gen(opts + "--seed 5 --loc a_loc.txt --doc a_doc.txt"), 0);
    ASSERT_EQ(gen(opts + "--seed 5 --loc b_loc.txt --doc b_doc.txt"), 0);
    ASSERT_EQ(gen(opts + "--seed 6 --loc c_loc.txt --doc c_doc.txt"), 0);
    EXPECT_EQ(read_file("a_loc.txt"), read_file("b_loc.txt"));
    EXPECT_EQ(read_file("a_doc.txt"), read_file("b_doc.txt"));
    EXPECT_NE(read_file("a_loc.txt"), read_file("c_loc.txt"));
    EXPECT_NE(read_file("a_doc.txt"), read_file("c_doc.txt"));
}

TEST_F(CoreGenDataset, OutputKeepsItsPromisesAndLoads)
{
    // The three numbers repeat by hand what the option string asks for, so the two must be changed
    // together. The box 100,200 is likewise repeated as constants in the coordinate checks below.
    struct {
        const char* opts;
        int keys_min, keys_max, vocab;
    } cases[] = {
        {"--n 2000 --keys 1-5 --vocab 200 --zipf 1.2 --clusters 4 --sigma 0.05 --box 100,200", 1, 5, 200},
        {"--n 2000 --keys 3 --vocab 40 --zipf 0 --box 100,200", 3, 3, 40}, // fixed count, uniform
        {"--n 50 --keys 0-2 --vocab 2 --box 100,200", 0, 2, 2},
    };
    for (auto& c : cases) {
        ASSERT_EQ(gen(std::string(c.opts) + " --loc loc.txt --doc doc.txt"), 0) << read_file("gen_err.txt");
        // Takes the object count from the option text: in "--n 2000 --keys 1-5" the pointer moves
        // past "--n " and atoi stops at the next space, giving 2000. A case without "--n " would
        // make strstr return null.
        int n = atoi(strstr(c.opts, "--n ") + 4);
        mexo_config_t cfg = config_for(2, n);
        key_freq_t freq;
        // The capture ends before the assertion on d, since a failing ASSERT leaves the test at
        // once and would skip the closing call.
        testing::internal::CaptureStdout();
        mexo_error_t err;
        data_t* d = read_data_mexo(&test_mem, &cfg, &freq, &err);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(d, nullptr) << err.message;
        for (int i = 0; i < n; i++) {
            obj_t* o = &d->obj_v[i];
            ASSERT_EQ(o->id, i + 1);
            for (int j = 0; j < 2; j++) {
                EXPECT_GE(o->MBR[j].min, 100.0f) << c.opts;
                EXPECT_LE(o->MBR[j].min, 200.0f) << c.opts;
            }
            std::set<double> keys;
            int key_n = 0;
            // The walk starts after k_head, whose own key is not counted. An object without
            // keywords, which "--keys 0-2" permits, skips the loop and leaves key_n at 0.
            for (k_node_t* k = o->k_head->next; k != NULL; k = k->next, key_n++) {
                EXPECT_GE(k->key, 1);
                EXPECT_LE(k->key, c.vocab);
                keys.insert(k->key);
            }
            // The set drops repeats while key_n counts list nodes, so the two agree only when no
            // keyword occurs twice.
            EXPECT_EQ((int)keys.size(), key_n) << "keywords of an object are distinct";
            EXPECT_GE(key_n, c.keys_min);
            EXPECT_LE(key_n, c.keys_max);
        }
        release_data(d);
        if (strstr(c.opts, "--zipf 1.2")) {
            std::vector<double> counts;
            for (const key_freq_pair_t& p : freq.pairs)
                counts.push_back(p.freq);
            // Sorting through reverse iterators puts the largest count first. With 200 distinct
            // keywords, counts[100] is the middle one, and the most frequent keyword must exceed
            // ten times its count.
            std::sort(counts.rbegin(), counts.rend());
            EXPECT_GT(counts.front(), 10 * counts[counts.size() / 2]) << "frequencies are skewed";
        }
    }
}

TEST_F(CoreGenDataset, RejectsBadOptions)
{
    const char* bad[] = {
        "--n 10 --loc l",                           // no keyword file
        "--n -1 --loc l --doc d",                   // negative count
        "--keys 5-2 --loc l --doc d",               // empty range
        "--keys 6 --vocab 5 --loc l --doc d",       // more keywords than the vocabulary
        "--box 5,5 --loc l --doc d",                // empty box
        "--colour red --loc l --doc d",             // unknown option
        "--n 1x --loc l --doc d",                   // not a number
        "--profile towns --loc l --doc d",          // unknown profile
        "--profile gazetteer --dim 3 --loc l --doc d", // places are 2-d
    };
    for (const char* args : bad) {
        int rc = gen(args);
        // Status 2 marks rejected options, as distinct from the 1 expected for write errors.
        // WIFEXITED comes first because an exit status has meaning only after a normal exit.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << args;
        EXPECT_NE(read_file("gen_err.txt").find("usage: gen_dataset"), std::string::npos) << args;
    }
    // Run again because gen_err.txt now holds the message of the last entry in the list. The loop
    // has already checked this command's status.
    gen("--profile towns --loc l --doc d");
    // With start position 0, rfind can match only at the beginning, so a result of 0 means the
    // text opens with this message. The usage text may follow it.
    EXPECT_EQ(read_file("gen_err.txt").rfind("gen_dataset: unknown --profile \"towns\"; the profiles are "
                                             "synthetic, gazetteer and gazetteer-unit\n", 0),
              0u)
        << read_file("gen_err.txt");
}

/* A file that cannot be made or written is named, with the reason; the
 * other output file is left as the run found it or complete. */
TEST_F(CoreGenDataset, WriteErrorsNameTheFileAndTheReason)
{
    // The missing directory makes opening the file fail, while /dev/full opens normally and
    // refuses the data written to it, so both kinds of failure are covered for each output.
    struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--loc no/loc.txt --doc doc.txt", "gen_dataset: cannot write no/loc.txt: No such file or directory.\n"},
        {"--loc loc.txt --doc no/doc.txt", "gen_dataset: cannot write no/doc.txt: No such file or directory.\n"},
        {"--n 20000 --loc /dev/full --doc doc.txt", "gen_dataset: cannot write /dev/full: No space left on device.\n"},
        {"--n 20000 --loc loc.txt --doc /dev/full", "gen_dataset: cannot write /dev/full: No space left on device.\n"},
    };
    for (auto& c : cases) {
        int rc = gen(c.args);
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << c.args;
        // Compares the whole error output, so a usage text or a second message would fail the
        // case.
        EXPECT_EQ(read_file("gen_err.txt"), c.message) << c.args;
    }
}

namespace {

// Fills freq and hands the caller a dataset to free with release_data. The check is an EXPECT
// because ASSERT macros can return only from void functions.
data_t* load_generated(int n, key_freq_t& freq)
{
    mexo_config_t cfg = config_for(2, n);
    testing::internal::CaptureStdout();
    mexo_error_t err;
    data_t* d = read_data_mexo(&test_mem, &cfg, &freq, &err);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(d, nullptr) << err.message;
    return d;
}

} // namespace

/* Place data: ids in order of first appearance, a country and a region
 * keyword shared by whole clusters, a handful of class keywords, mostly rare
 * name words, co-located places; degrees, or the same places in [0, 1]. */
TEST_F(CoreGenDataset, GazetteerProfilesHaveThePlaceDataShape)
{
    // Must equal the "--n 3000" written out in both commands below.
    const int n = 3000;
    ASSERT_EQ(gen("--profile gazetteer --n 3000 --seed 4 --loc loc.txt --doc doc.txt"), 0) << read_file("gen_err.txt");
    // Kept as text because the unit-square run later writes over the same file name.
    std::string deg_doc = read_file("doc.txt");
    key_freq_t freq;
    data_t* deg = load_generated(n, freq);

    double max_id = 0;
    std::map<double, int> first_kw, third_kw;
    std::map<std::pair<float, float>, int> at;
    for (int i = 0; i < n; i++) {
        obj_t* o = &deg->obj_v[i];
        EXPECT_GE(o->MBR[0].min, -180.0f);
        EXPECT_LE(o->MBR[0].min, 180.0f);
        EXPECT_GE(o->MBR[1].min, -90.0f);
        EXPECT_LE(o->MBR[1].min, 90.0f);
        at[{o->MBR[0].min, o->MBR[1].min}]++;
        std::set<double> keys;
        int pos = 0;
        for (k_node_t* k = o->k_head->next; k != NULL; k = k->next, pos++) {
            // A new id may be only one above the highest seen. Since max_id starts at 0, the first
            // keyword must be 1; after 1, 2, 3 the next may be 1 to 4, and 5 fails.
            ASSERT_LE(k->key, max_id + 1) << "object " << i + 1 << ": an id skips ahead of first appearance";
            max_id = std::max(max_id, k->key);
            keys.insert(k->key);
            // Position in the list tells the kind of keyword: 0 is the country, 1 the region, 2
            // the class, and name words follow. The tallies depend on the loaded list keeping that
            // order.
            if (pos == 0)
                first_kw[k->key]++;
            if (pos == 2)
                third_kw[k->key]++;
        }
        EXPECT_EQ((int)keys.size(), pos) << "keywords of an object are distinct";
        EXPECT_GE(pos, 4) << "country, region, class and a name word at least";
    }
    EXPECT_EQ(max_id, (double)freq.pairs.size()) << "ids are 1..distinct count";
    EXPECT_LE(first_kw.size(), 10u) << "few countries";
    int top_country = 0;
    for (auto& kv : first_kw)
        top_country = std::max(top_country, kv.second);
    EXPECT_GT(top_country, n / 5) << "a country keyword is held by a large cluster";
    EXPECT_LE(third_kw.size(), 9u) << "a handful of classes";
    int rare = 0;
    for (const key_freq_pair_t& p : freq.pairs)
        rare += p.freq == 1;
    EXPECT_GT(rare, (int)freq.pairs.size() / 2) << "most keywords are rare name words";
    int shared_points = 0;
    for (auto& kv : at)
        shared_points += kv.second > 1;
    // Counts points, not objects: three objects at one place add 1. For 3000 objects there must be
    // more than 75 such points.
    EXPECT_GT(shared_points, n / 40) << "several objects at identical coordinates";

    /* The unit-square variant: the same places and keywords, mapped into [0, 1]. */
    ASSERT_EQ(gen("--profile gazetteer-unit --n 3000 --seed 4 --loc loc.txt --doc doc.txt"), 0);
    EXPECT_EQ(read_file("doc.txt"), deg_doc);
    key_freq_t freq_unit;
    data_t* unit = load_generated(n, freq_unit);
    for (int i = 0; i < n; i++) {
        const range* u = unit->obj_v[i].MBR;
        const range* g = deg->obj_v[i].MBR;
        // Longitude -180 maps to 0, 0 to 0.5 and 180 to 1; on the next line latitude 45 maps to
        // 0.75. The tolerance absorbs the rounding of coordinates stored as float.
        EXPECT_NEAR(u[0].min, (g[0].min + 180.0) / 360.0, 1e-6);
        EXPECT_NEAR(u[1].min, (g[1].min + 90.0) / 180.0, 1e-6);
    }
    release_data(unit);
    release_data(deg);
}
