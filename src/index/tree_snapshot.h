/*
 * Snapshot of a loaded index: its tree (nodes breadth first,
 * entry rectangles, inverted files, object ids), the keyword counts of its
 * dataset, the ids the dataset load reports, the counters at the end of the
 * tree step and the files the snapshot was made from.  The file is a header
 * of fixed layout and sections of plain arrays in this machine's byte order.
 * A loaded snapshot uses its rectangles and inverted files where they lie
 * in the file, mapped read-only; nodes, objects and keyword lists are made
 * in one pass from counts that are all checked against the sections first,
 * so no file, however damaged, makes a pointer outside them.
 */
#ifndef TREE_SNAPSHOT_H
#define TREE_SNAPSHOT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "error.h"
#include "irtree.h"
#include "key_freq.h"

#define MEXO_SNAP_MESSAGE 600 /* room for a message naming the snapshot */

enum { SNAP_LOC = 0, SNAP_DOC = 1, SNAP_TREE = 2, SNAP_SOURCES = 3 };
enum { SEC_NODES, SEC_IDS, SEC_RANGES, SEC_IFS, SEC_FREQ, SEC_PROGRESS, SNAP_SECTIONS };

/* A file a snapshot was made from, as it was then. */
typedef struct snap_source {
    uint64_t size;
    int64_t mtime_sec;
    int64_t mtime_nsec;
    uint64_t inode;
    uint64_t hash; /* content_hash of its bytes */
} snap_source_t;

/* What the run records besides the tree and the keyword counts. */
typedef struct snap_meta {
    snap_source_t source[SNAP_SOURCES];
    double memory_v, memory_max, tree_memory_v, tree_memory_max; /* the query and tree counters and their peaks */
    std::vector<int> progress_ids; /* the ids the dataset load printed */
} snap_meta_t;

typedef struct snap_header {
    char magic[8];
    uint32_t version;
    uint32_t byte_order;
    uint32_t header_bytes;
    uint32_t node_bytes, range_bytes, if_entry_bytes, pair_bytes; /* record sizes of the sections */
    int32_t fan_out;
    int32_t dim, obj_n, node_n, inner_n, leaf_n;
    int32_t unused;
    uint64_t key_n; /* keyword entries of the objects, the bits of the leaves' inverted files */
    double memory_v, memory_max, tree_memory_v, tree_memory_max;
    snap_source_t source[SNAP_SOURCES];
    uint64_t count[SNAP_SECTIONS]; /* records of each section */
    uint64_t offset[SNAP_SECTIONS];
    uint64_t file_bytes;
    uint64_t content_hash; /* of every byte after the header */
    uint64_t header_hash;  /* of the header before this field */
} snap_header_t;

/* A snapshot read: its header, then its contents and, once made, the tree's
 * blocks. */
typedef struct snapshot {
    snap_header_t h;
    unsigned char* data; /* the whole file, mapped privately; sections at h.offset */
    size_t mapped;       /* bytes mapped at data */
    void* node_block;    /* the nodes with their pointer arrays */
    void* obj_block;     /* the objects, then their keyword lists */
} snapshot_t;

enum snap_status {
    SNAP_OK,         /* header read and sound */
    SNAP_MISSING,    /* no such file */
    SNAP_OTHER_KIND, /* a snapshot of another version or record layout: to be made again */
    SNAP_BAD,        /* not a snapshot, or a damaged or truncated one: why says how */
};

/* Writes tree (read from a tree file), f and meta to path through a
 * temporary file in the same folder renamed over path once complete;
 * false, err filled ("Cannot write PATH: REASON."), path left as it was,
 * on a failure. */
bool write_snapshot(const IRTree_t* tree, const char* path, int obj_n, const key_freq_t* f, const snap_meta_t* meta, mexo_error_t* err);

/* Reads and checks the header of path into s (s->data stays null). */
snap_status open_snapshot(const char* path, snapshot_t* s, char* why, size_t why_cap);
/* Maps the file and checks its contents against the header's hash.  From
 * then on a cut of the file under the run (SIGBUS) ends it with a message
 * naming the snapshot and status 1. */
bool read_snapshot(const char* path, snapshot_t* s, char* why, size_t why_cap);
/* The keyword counts and progress ids of a read snapshot, checked. */
bool snapshot_counts(const snapshot_t* s, key_freq_t* f, std::vector<int>* progress_ids, char* why,
                     size_t why_cap);
/* Makes tree from a read snapshot, every count and value checked first;
 * false with why on a fault, tree untouched. */
bool make_snapshot_tree(snapshot_t* s, IRTree_t* tree, char* why, size_t why_cap);
/* Frees the snapshot and the tree made from it, zeroing tree (may be null)
 * when it is that tree. */
void release_snapshot(snapshot_t* s, IRTree_t* tree);

#endif
