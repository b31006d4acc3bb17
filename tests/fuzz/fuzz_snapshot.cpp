/*
 * Fuzz target: the snapshot of a tree_tag 2 run, followed by a query.  The
 * dataset is the fixed one of tests/fuzz/data, its tree built and saved
 * once.  The input's first three bytes choose the algorithm, one of its
 * measures and the query's keywords (1 to 3); the fourth byte's bits say
 * what to set right in the snapshot that follows, so that mutations reach
 * the checks behind the hashes: bit 0 the source files' records (sizes,
 * times and hashes of this machine's copies), bit 1 the contents' hash,
 * bit 2 the header's hash.  An index is opened with the snapshot; a fresh
 * one gives the dataset and the tree, which then answers one query under a
 * short time limit and a small memory cap.  A stale one would only have
 * the fixed tree file read, which the tree target fuzzes, so the input ends
 * there.  The outcome is the answer, "stale" or the error's message.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "content_hash.h"
#include "fuzz_env.h"
#include "tree_snapshot.h"

static const int kHeader = 4;
static const double TIME_LIMIT_S = 0.02; /* per query */
static const int QUERY_KEYWORDS_MAX = 3;
static const double MEMORY_LIMIT_MB = 64;
static std::string loc_path, doc_path, tree_path;
static snap_source_t sources[SNAP_SOURCES]; /* of the three files, which no input changes */
static int obj_n; /* records of the dataset */

static void source_of(const std::string& path, snap_source_t* s)
{
    struct stat st;
    uint64_t size;
    if (stat(path.c_str(), &st) != 0 || !hash_file(path.c_str(), &s->hash, &size))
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
    if (flags & 1)
        memcpy(h.source, sources, sizeof sources);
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
    int measure = fuzz_accepted_measure(entry, data[1]);
    mexo_workload_settings_t ws = {1 + data[2] % QUERY_KEYWORDS_MAX, 1, 0, 100, 7};
    std::vector<uint8_t> snap(data + kHeader, data + size);
    repair(snap, data[3]);
    fuzz_write_file("tree.txt.snap", (const char*)snap.data(), snap.size());
    mexo_dataset_t d = {loc_path.c_str(), doc_path.c_str(), 2, obj_n, tree_path.c_str()};
    mexo_error_t err;
    mexo_index_t* idx = mexo_index_open(&d, &err);
    if (idx == NULL) {
        fuzz_set_outcome(err.message);
        return;
    }
    if (!mexo_index_info(idx).from_snapshot)
        fuzz_set_outcome("stale");
    else if (mexo_index_load(idx, tree_path.c_str(), &err))
        fuzz_set_outcome(fuzz_answer_workload(idx, entry->alg_opt, measure, &ws));
    else
        fuzz_set_outcome(err.message);
    mexo_index_close(idx);
}

/* The tree file every input's snapshot stands for, built once. */
static void save_tree()
{
    mexo_dataset_t d = {loc_path.c_str(), doc_path.c_str(), 2, obj_n, NULL};
    mexo_error_t err;
    mexo_index_t* idx = mexo_index_open(&d, &err);
    if (idx == NULL || !mexo_index_build(idx, &err) || !mexo_index_save(idx, tree_path.c_str(), &err)) {
        fprintf(stderr, "fuzz_snapshot: %s\n", err.message);
        abort();
    }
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
    save_tree();
    const std::string* paths[SNAP_SOURCES] = {&loc_path, &doc_path, &tree_path};
    for (int i = 0; i < SNAP_SOURCES; i++)
        source_of(*paths[i], &sources[i]);
    mexo_set_limits(TIME_LIMIT_S, MEMORY_LIMIT_MB);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    load_snapshot_and_query(data, size);
    return 0;
}
