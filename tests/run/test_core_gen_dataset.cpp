/* The dataset generator: determinism for a seed, the ranges its options
 * promise, skewed keyword frequencies, and files the loader accepts. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sys/wait.h>
#include <vector>

#include "config.h"
#include "core_tmpdir.h"
#include "data_load.h"
#include "dataset.h"
#include "globals.h"

namespace {

// Runs the generator through the shell. The binary's path is quoted, but args is pasted in as it
// stands so that the shell splits it into options. The error output goes to gen_err.txt in the
// working folder, replaced on each run.
int gen(const std::string& args)
{
    std::string cmd = std::string("'") + GEN_DATASET_BIN + "' " + args + " 2>gen_err.txt";
    // This is the wait status from system, not the exit code. Comparing it with 0 is enough for
    // success; a particular exit code has to be taken out with WEXITSTATUS.
    return system(cmd.c_str());
}

} // namespace

class CoreGenDataset : public TmpDirTest {};

TEST_F(CoreGenDataset, SameSeedSameFilesOtherSeedOtherFiles)
{
    const std::string opts = "--n 300 --keys 2-4 --vocab 50 --clusters 3 ";
    // The first two runs differ only in the names of their output files, so equal contents also
    // show that the names have no influence. The third changes the seed alone, and both files must
    // differ.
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
        // Takes the object count from the option string itself, so that it is written once: "--n
        // 2000 --keys 3" gives 2000. Every case must contain "--n ", or strstr returns null.
        int n = atoi(strstr(c.opts, "--n ") + 4);
        mexo_config_t cfg;
        memset(&cfg, 0, sizeof(cfg));
        cfg.dim = 2;
        cfg.obj_n = n;
        strcpy(cfg.loc_file, "loc.txt");
        strcpy(cfg.doc_file, "doc.txt");
        keyfreq_map_t freq;
        // The loader prints progress lines to standard output; capturing them keeps the test's own
        // output readable.
        testing::internal::CaptureStdout();
        data_t* d = read_data_mexo(&cfg, &freq);
        testing::internal::GetCapturedStdout();
        for (int i = 0; i < n; i++) {
            obj_t* o = &d->obj_v[i];
            // The generator numbers its objects from 1 in file order.
            ASSERT_EQ(o->id, i + 1);
            for (int j = 0; j < 2; j++) {
                // An object is a point whose min and max are the same, so looking at min is
                // enough. The limits are those of "--box 100,200", which all cases share.
                EXPECT_GE(o->MBR[j].min, 100.0f) << c.opts;
                EXPECT_LE(o->MBR[j].min, 200.0f) << c.opts;
            }
            std::set<double> keys;
            int key_n = 0;
            // The list starts with a head node that holds no keyword, so the walk begins at its
            // successor.
            for (k_node_t* k = o->k_head->next; k != NULL; k = k->next, key_n++) {
                EXPECT_GE(k->key, 1);
                EXPECT_LE(k->key, c.vocab);
                keys.insert(k->key);
            }
            // The set merges equal keywords, so its size matches the number of nodes only if none
            // repeats.
            EXPECT_EQ((int)keys.size(), key_n) << "keywords of an object are distinct";
            EXPECT_GE(key_n, c.keys_min);
            EXPECT_LE(key_n, c.keys_max);
        }
        release_data(d);
        // Only the first case asks for a strong skew; with "--zipf 0" the most frequent keyword
        // would be close to the middle one and the check would fail.
        if (strstr(c.opts, "--zipf 1.2")) {
            std::vector<double> counts;
            for (auto& kv : freq)
                counts.push_back(kv.second);
            // Sorting through reverse iterators puts the largest count first, so the element at
            // half the size is the median. Keywords that were never drawn have no entry and don't
            // lower it.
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
    };
    for (const char* args : bad) {
        int rc = gen(args);
        // The status is split up so that a generator killed by a signal isn't mistaken for one
        // that refused its options with exit code 2.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << args;
        EXPECT_NE(read_file("gen_err.txt").find("usage: gen_dataset"), std::string::npos) << args;
    }
}
