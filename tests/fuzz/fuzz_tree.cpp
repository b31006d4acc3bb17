/*
 * Fuzz target: the tree file, followed by a few queries.  The dataset is
 * the fixed one of tests/fuzz/data (48 places).  The input's first three
 * bytes choose the algorithm (from the table), one of its measures and the
 * keywords per query (1 to 4); the rest is the tree file.  An index opened
 * on the dataset loads it, as a run with tree_tag 1 does, and answers three
 * queries under a short time limit and a small memory cap; the outcome is
 * the answers or the error's message.
 */
#include <cstdint>
#include <string>

#include "fuzz_env.h"

static const int kHeader = 3;
static const double TIME_LIMIT_S = 0.2; /* per query, as for the workload target */
static const double MEMORY_LIMIT_MB = 64;
static std::string loc_path, doc_path, tree_path;
static int obj_n; /* records of the dataset */

static void load_tree_and_query(const uint8_t* data, size_t size)
{
    if (size < (size_t)kHeader)
        return;
    const alg_entry_t* entry = alg_table_entry(data[0] % alg_table_size());
    int measure = fuzz_accepted_measure(entry, data[1]);
    mexo_workload_settings_t ws = {1 + data[2] % 4, 3, 0, 100, 7};
    fuzz_write_file("tree.txt", (const char*)data + kHeader, size - kHeader);
    mexo_dataset_t d = {loc_path.c_str(), doc_path.c_str(), 2, obj_n, NULL};
    mexo_error_t err;
    mexo_index_t* idx = mexo_index_open(&d, &err);
    if (idx == NULL) {
        fuzz_set_outcome(err.message);
        return;
    }
    if (mexo_index_load(idx, tree_path.c_str(), &err))
        fuzz_set_outcome(fuzz_answer_workload(idx, entry->alg_opt, measure, &ws));
    else
        fuzz_set_outcome(err.message);
    mexo_index_close(idx);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    std::string loc = fuzz_data_file("loc.txt"), doc = fuzz_data_file("doc.txt");
    fuzz_write_file("loc.txt", loc.data(), loc.size());
    fuzz_write_file("doc.txt", doc.data(), doc.size());
    for (char c : loc)
        obj_n += c == '\n';
    loc_path = fuzz_path("loc.txt");
    doc_path = fuzz_path("doc.txt");
    tree_path = fuzz_path("tree.txt");
    mexo_set_limits(TIME_LIMIT_S, MEMORY_LIMIT_MB);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    load_tree_and_query(data, size);
    return 0;
}
