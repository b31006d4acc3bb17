/*
 * Fuzz target: the snapshot of a tree_tag 2 run, followed by a few queries.
 * The dataset is the fixed one of tests/fuzz/data, its tree built once.  The
 * input's first three bytes choose the algorithm, one of its measures and
 * the keywords per query, as for the tree target; the fourth byte's bits say
 * what to set right in the snapshot that follows, so that mutations reach
 * the checks behind the hashes: bit 0 the source files' records (sizes,
 * times and hashes of this machine's copies), bit 1 the contents' hash,
 * bit 2 the header's hash.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "alg_table.h"
#include "content_hash.h"
#include "fuzz_child.h"
#include "mexo.h"
#include "tree_snapshot.h"

static const int kHeader = 4;
static int obj_n; /* records of the dataset */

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

static void write_config(int measure, int alg, int tree_tag, int key_n)
{
    std::string config = std::to_string(measure) + "\n" + std::to_string(alg) + "\n2 " + std::to_string(obj_n) +
                         " loc.txt\n0 doc.txt\n" + std::to_string(tree_tag) + " tree.txt\n" +
                         std::to_string(key_n) + " 3\n0 100\n7\n";
    fuzz_write_file("config.txt", config.data(), config.size());
}

static void source_of(const char* path, snap_source_t* s)
{
    struct stat st;
    uint64_t size;
    if (stat(path, &st) != 0 || !hash_file(path, &s->hash, &size))
        abort();
    s->size = (uint64_t)st.st_size;
    s->mtime_sec = st.st_mtim.tv_sec;
    s->mtime_nsec = st.st_mtim.tv_nsec;
    s->inode = st.st_ino;
}

/* The repairs the flags ask for, made on a copy of the snapshot bytes. */
static void repair(std::vector<uint8_t>& snap, uint8_t flags)
{
    if (snap.size() < sizeof(snap_header_t))
        return;
    snap_header_t h;
    memcpy(&h, snap.data(), sizeof h);
    if (flags & 1) {
        const char* paths[SNAP_SOURCES] = {"loc.txt", "doc.txt", "tree.txt"};
        for (int i = 0; i < SNAP_SOURCES; i++)
            source_of(paths[i], &h.source[i]);
    }
    if (flags & 2)
        h.content_hash = hash_bytes(snap.data() + sizeof h, snap.size() - sizeof h);
    if (flags & 4)
        h.header_hash = hash_bytes(&h, offsetof(snap_header_t, header_hash));
    memcpy(snap.data(), &h, sizeof h);
}

static void load_snapshot_and_query(const uint8_t* data, size_t size)
{
    if (size < (size_t)kHeader)
        return;
    const alg_entry_t* entry = alg_table_entry(data[0] % alg_table_size());
    std::vector<uint8_t> snap(data + kHeader, data + size);
    repair(snap, data[3]);
    fuzz_write_file("tree.txt.snap", (const char*)snap.data(), snap.size());
    write_config(accepted_measure(entry, data[1]), entry->alg_opt, 2, 1 + data[2] % 4);
    mexo();
}

static void build_tree(const uint8_t*, size_t)
{
    write_config(1, 4, 0, 2);
    mexo();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    std::string loc = read_data_file("loc.txt");
    std::string doc = read_data_file("doc.txt");
    for (char c : loc)
        obj_n += c == '\n';
    fuzz_write_file("loc.txt", loc.data(), loc.size());
    fuzz_write_file("doc.txt", doc.data(), doc.size());
    fuzz_run_in_child(build_tree, NULL, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_run_in_child(load_snapshot_and_query, data, size);
    return 0;
}
