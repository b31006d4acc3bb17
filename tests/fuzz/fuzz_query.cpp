/*
 * Fuzz target: the workload and query path, a whole run from the data to
 * the answers.  The input is a header line "alg measure dim obj_n q_key_n
 * q_set_size low high seed" (alg picks an entry of the algorithm table by
 * position; the other numbers are clamped to a small run), then the
 * location file, a NUL byte and the keyword file.  An index opened on the
 * data checks the workload, builds the tree, draws the queries and answers
 * them under a short time limit and a small memory cap, in the run's
 * order; the outcome is the answers or the first error's message.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_env.h"

static const int MAX_DIM = 4;
static const int MAX_QUERY_KEYWORDS = 6;
static const int MAX_QUERIES = 3;
static const double TIME_LIMIT_S = 0.2;
static const double MEMORY_LIMIT_MB = 64;

static int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

static std::string run_workload(const mexo_dataset_t* d, int alg, int measure, const mexo_workload_settings_t* ws)
{
    mexo_error_t err;
    mexo_index_t* idx = mexo_index_open(d, &err);
    if (idx == NULL)
        return err.message;
    std::string out;
    if (mexo_workload_check(idx, ws, &err) && mexo_index_build(idx, &err))
        out = fuzz_answer_workload(idx, alg, measure, ws);
    else
        out = err.message;
    mexo_index_close(idx);
    return out;
}

static void query_run(const uint8_t* data, size_t size)
{
    const char* text = (const char*)data;
    const char* end = text + size;
    const char* header_end = (const char*)memchr(text, '\n', size);
    if (header_end == NULL)
        return;
    std::string header(text, (size_t)(header_end - text) < 127 ? (size_t)(header_end - text) : 127);
    int alg, measure, dim, obj_n, q_key_n, q_set_size, low, high;
    unsigned seed;
    if (sscanf(header.c_str(), "%d %d %d %d %d %d %d %d %u", &alg, &measure, &dim, &obj_n, &q_key_n, &q_set_size,
               &low, &high, &seed) != 9)
        return;
    const alg_entry_t* a = alg_table_entry(clamp(alg, 0, alg_table_size() - 1));

    const char* nul = (const char*)memchr(header_end, '\0', (size_t)(end - header_end));
    const char* loc = header_end + 1;
    const char* loc_end = nul != NULL ? nul : end;
    const char* doc = nul != NULL ? nul + 1 : end;
    fuzz_write_file("loc.txt", loc, (size_t)(loc_end - loc));
    fuzz_write_file("doc.txt", doc, (size_t)(end - doc));
    std::string loc_path = fuzz_path("loc.txt"), doc_path = fuzz_path("doc.txt");
    mexo_dataset_t d = {loc_path.c_str(), doc_path.c_str(), clamp(dim, 1, MAX_DIM), clamp(obj_n, 1, 1 << 16), NULL};
    mexo_workload_settings_t ws = {clamp(q_key_n, 1, MAX_QUERY_KEYWORDS), clamp(q_set_size, 0, MAX_QUERIES),
                                 clamp(low, 0, 100), clamp(high, 0, 100), seed};
    fuzz_set_outcome(run_workload(&d, a->alg_opt, clamp(measure, 1, 8), &ws));
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    mexo_set_limits(TIME_LIMIT_S, MEMORY_LIMIT_MB);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    query_run(data, size);
    return 0;
}
