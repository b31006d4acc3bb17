/*
 * Fuzz target: the tree file, followed by a few queries.  The dataset is
 * the fixed one of tests/fuzz/data (48 places).  The input's first three
 * bytes choose the algorithm (from the table), one of its measures and the
 * keywords per query (1 to 4); the rest is the tree file.  One index, opened
 * on the dataset once, loads it, as a run with tree_tag 1 does, answers
 * three queries under a short time limit and a small memory cap, and drops
 * the tree again, which leaves the index as opened for the next input; the
 * outcome is the answers or the error's message.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_env.h"

static const int kHeader = 3;
static const double TIME_LIMIT_S = 0.2; /* per query, as for the workload target */
static const double MEMORY_LIMIT_MB = 64;
static std::string tree_path;
static mexo_index_t* idx; /* the dataset's index, with no tree between inputs */

static void load_tree_and_query(const uint8_t* data, size_t size)
{
    if (size < (size_t)kHeader)
        return;
    const alg_entry_t* entry = alg_table_entry(data[0] % alg_table_size());
    int measure = fuzz_accepted_measure(entry, data[1]);
    mexo_workload_settings_t ws = {1 + data[2] % 4, 3, 0, 100, 7};
    fuzz_write_file("tree.txt", (const char*)data + kHeader, size - kHeader);
    mexo_error_t err;
    if (!mexo_index_load(idx, tree_path.c_str(), &err)) {
        fuzz_set_outcome(err.message);
        return;
    }
    fuzz_set_outcome(fuzz_answer_workload(idx, entry->alg_opt, measure, &ws));
    if (!mexo_index_drop_tree(idx, &err))
        abort(); /* the index allows it */
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    std::string loc = fuzz_data_file("loc.txt"), doc = fuzz_data_file("doc.txt");
    fuzz_write_file("loc.txt", loc.data(), loc.size());
    fuzz_write_file("doc.txt", doc.data(), doc.size());
    int obj_n = 0;
    for (char c : loc)
        obj_n += c == '\n';
    std::string loc_path = fuzz_path("loc.txt"), doc_path = fuzz_path("doc.txt");
    tree_path = fuzz_path("tree.txt");
    mexo_set_limits(TIME_LIMIT_S, MEMORY_LIMIT_MB);
    mexo_dataset_t d = {loc_path.c_str(), doc_path.c_str(), 2, obj_n, NULL};
    mexo_error_t err;
    idx = mexo_index_open(&d, &err);
    if (idx == NULL || !mexo_index_allow_drop(idx, &err)) {
        fprintf(stderr, "fuzz_tree: %s\n", err.message);
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    load_tree_and_query(data, size);
    return 0;
}
