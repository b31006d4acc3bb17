/*
 * Fuzz target: the tree file, followed by a few queries.  The dataset is
 * the fixed one of tests/fuzz/data (48 places).  The input's first three
 * bytes choose the algorithm (from the table), one of its measures and the
 * keywords per query (1 to 4); the rest is the tree file.  The child runs
 * the driver on it: load the dataset and the tree, answer three queries.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "alg_table.h"
#include "fuzz_child.h"
#include "mexo.h"

static const int kHeader = 3;

static std::string read_data_file(const char* name)
{
    std::string path = std::string(FUZZ_DATA_DIR) + "/" + name;
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == NULL) {
        perror(path.c_str());
        abort();
    }
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), fp)) > 0;)
        text.append(buf, n);
    fclose(fp);
    return text;
}

static int line_count(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

static int obj_n; /* records of the dataset */

/* The (pick % n)-th of the n measures the algorithm accepts. */
static int accepted_measure(const alg_entry_t* entry, int pick)
{
    int n = 0;
    for (int m = 1; m <= 8; m++)
        n += measure_in(entry->accepts, m);
    for (int m = 1, k = pick % n; m <= 8; m++)
        if (measure_in(entry->accepts, m) && k-- == 0)
            return m;
    return 1;
}

static void load_tree_and_query(const uint8_t* data, size_t size)
{
    if (size < (size_t)kHeader)
        return;
    const alg_entry_t* entry = alg_table_entry(data[0] % alg_table_size());
    int alg = entry->alg_opt;
    int measure = accepted_measure(entry, data[1]);
    int key_n = 1 + data[2] % 4;
    fuzz_write_file("tree.txt", (const char*)data + kHeader, size - kHeader);
    std::string config = std::to_string(measure) + "\n" + std::to_string(alg) + "\n2 " + std::to_string(obj_n) +
                         " loc.txt\n0 doc.txt\n1 tree.txt\n" + std::to_string(key_n) + " 3\n0 100\n7\n";
    fuzz_write_file("config.txt", config.data(), config.size());
    mexo();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    std::string loc = read_data_file("loc.txt");
    std::string doc = read_data_file("doc.txt");
    obj_n = line_count(loc);
    fuzz_write_file("loc.txt", loc.data(), loc.size());
    fuzz_write_file("doc.txt", doc.data(), doc.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_run_in_child(load_tree_and_query, data, size);
    return 0;
}
