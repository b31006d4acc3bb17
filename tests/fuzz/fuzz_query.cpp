/*
 * Fuzz target: the workload and query path, a whole run from the data to
 * the answers.  The input is a header line "alg measure dim obj_n q_key_n
 * q_set_size low high seed" (alg picks an entry of the algorithm table by
 * position; the other numbers are clamped to a small run), then the
 * location file, a NUL byte and the keyword file.  The child writes
 * config.txt and the data and runs the driver, which builds the tree,
 * draws the queries and answers them under a short time limit and a small
 * memory cap.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alg_table.h"
#include "fuzz_child.h"
#include "mexo.h"

static const int MAX_DIM = 4;
static const int MAX_QUERY_KEYWORDS = 6;
static const int MAX_QUERIES = 3;

static int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

static void run_workload(const uint8_t* data, size_t size)
{
    const char* text = (const char*)data;
    const char* end = text + size;
    const char* header_end = (const char*)memchr(text, '\n', size);
    if (header_end == NULL)
        return;
    char header[128];
    size_t header_len = (size_t)(header_end - text) < sizeof header - 1 ? (size_t)(header_end - text) : sizeof header - 1;
    memcpy(header, text, header_len);
    header[header_len] = '\0';
    int alg, measure, dim, obj_n, q_key_n, q_set_size, low, high;
    unsigned seed;
    if (sscanf(header, "%d %d %d %d %d %d %d %d %u", &alg, &measure, &dim, &obj_n, &q_key_n, &q_set_size, &low,
               &high, &seed) != 9)
        return;
    const alg_entry_t* a = alg_table_entry(clamp(alg, 0, alg_table_size() - 1));

    const char* nul = (const char*)memchr(header_end, '\0', (size_t)(end - header_end));
    const char* loc = header_end + 1;
    const char* loc_end = nul != NULL ? nul : end;
    const char* doc = nul != NULL ? nul + 1 : end;
    fuzz_write_file("loc.txt", loc, (size_t)(loc_end - loc));
    fuzz_write_file("doc.txt", doc, (size_t)(end - doc));

    char config[256];
    int n = snprintf(config, sizeof config, "%d\n%d\n%d %d loc.txt\n1 doc.txt\n0 tree.txt\n%d %d\n%d %d\n%u\n",
                     clamp(measure, 1, 8), a->alg_opt, clamp(dim, 1, MAX_DIM), clamp(obj_n, 1, 1 << 16),
                     clamp(q_key_n, 1, MAX_QUERY_KEYWORDS), clamp(q_set_size, 0, MAX_QUERIES), clamp(low, 0, 100),
                     clamp(high, 0, 100), seed);
    fuzz_write_file("config.txt", config, (size_t)n);
    setenv("MEXO_TIME_LIMIT_S", "0.2", 1);
    setenv("MEXO_MEMORY_LIMIT_MB", "64", 1);
    mexo();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_run_in_child(run_workload, data, size);
    return 0;
}
