/*
 * Writing and reading snapshots.  Sections, each 8-byte aligned, in order:
 * nodes breadth first (entry count, level, inverted-file size), the ids of
 * the objects in leaf order, every node's entry rectangles (dim ranges per
 * entry, a leaf's being its objects' locations), every node's inverted-file
 * entries, the keyword counts ascending by keyword, and the progress ids.
 * A node's children are the next unclaimed nodes in breadth-first order, a
 * leaf's objects the next ids, so the file holds no pointer at all.
 */
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc.h"
#include "content_hash.h"
#include "replace_file.h"
#include "text_file.h"
#include "tree_snapshot.h"

// Turns an index tree into one file without pointers and builds the tree again from that file.
// Writing walks the tree once, lays the sections out one after another and puts the header in
// last. Reading runs in a fixed order: open_snapshot checks the header and keeps it in the
// snapshot_t, read_snapshot maps the file and compares it with that header, then snapshot_counts
// and make_snapshot_tree take their data from the mapping. The tree made this way points into the
// mapping for its rectangles and inverted files, so release_snapshot may run only when the tree is
// no longer used.
static const char SNAP_MAGIC[8] = {'M', 'E', 'X', 'O', 'S', 'N', 'A', 'P'};
static const uint32_t SNAP_VERSION = 2;
// Stored in the machine's own order: a machine of the opposite order reads it back as 0x04030201,
// which open_snapshot reports before it compares any other number.
static const uint32_t SNAP_BYTE_ORDER = 0x01020304u;
static const int SNAP_MAX_DIM = 1000;
static const uint32_t KEYWORD_MAX = 2147483646u; /* the dataset loader's largest id */

/* One node in the file. */
typedef struct snap_node {
    int32_t num;   /* entries */
    int32_t level; /* 0 for a leaf */
    int32_t if_n;  /* inverted-file entries */
    int32_t unused;
} snap_node_t;

/* A node as made: the record and its two pointer arrays, as CreateNode makes it. */
static const size_t NODE_BLOCK = sizeof(node_t) + 2 * (M + 1) * sizeof(void*);

// Indexed by section, in the order the sections have in the file. The writer's offsets, its data
// pointers in put_sections and the reader's check_layout depend on this same order.
static const size_t RECORD_BYTES[SNAP_SECTIONS] = {sizeof(snap_node_t), sizeof(int32_t), sizeof(range),
                                                   sizeof(IF_entry_t), sizeof(key_freq_pair_t), sizeof(int32_t)};

// Rounds up to a multiple of 8: 13 gives 20 / 8 * 8 = 16, and 16 stays 16.
static uint64_t round8(uint64_t n) { return (n + 7) / 8 * 8; }

static bool fail(char* why, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// The constant false result lets a check end with "return fail(...)". A message longer than cap is
// cut, not overrun.
static bool fail(char* why, size_t cap, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, cap, fmt, ap);
    va_end(ap);
    return false;
}

/* ---------------------------------------------------------------- writer */

/* The sections of the tree, f and meta, gathered. */
typedef struct snap_parts {
    std::vector<snap_node_t> nodes;
    std::vector<int32_t> ids;
    std::vector<range> ranges;
    std::vector<IF_entry_t> ifs;
    // Set bits in the leaves' words, one for each pairing of an object with a keyword; the reader
    // sizes its pool of keyword nodes by it.
    uint64_t key_n;
} snap_parts_t;

// The vector serves as the queue: nodes are appended while the loop walks it, so a node's children
// land side by side. A root with two children puts them at 1 and 2, and the children of node 1
// start at 3. The reader relies on this to find children without stored links. The root must not
// be null.
static void gather_tree(const IRTree_t* tree, snap_parts_t* p)
{
    int dim = tree->dim;
    std::vector<node_t*> order{tree->root};
    p->key_n = 0;
    for (size_t i = 0; i < order.size(); i++) {
        node_t* n = order[i];
        p->nodes.push_back({n->num, n->level, n->if_n, 0});
        for (int j = 0; j < n->num; j++) {
            p->ranges.insert(p->ranges.end(), n->MBRs[j], n->MBRs[j] + dim);
            if (n->level > 0)
                order.push_back((node_t*)n->child[j]);
            else
                p->ids.push_back(((obj_t*)n->child[j])->id);
        }
        p->ifs.insert(p->ifs.end(), n->if_v, n->if_v + n->if_n);
        // Inner nodes are left out because the reader makes keyword nodes from leaf words only. A
        // leaf word 0xC0000000 names entries 0 and 1 and adds 2.
        if (n->level == 0)
            for (int e = 0; e < n->if_n; e++)
                p->key_n += (uint64_t)__builtin_popcount(n->if_v[e].word);
    }
}

static void fill_header(snap_header_t* h, const IRTree_t* tree, const snap_parts_t* p, int obj_n, const key_freq_t* f,
                        const snap_meta_t* meta)
{
    // Clears the bytes between and after the fields too, since the header hash runs over raw bytes
    // and would otherwise take in undefined ones.
    memset(h, 0, sizeof *h);
    memcpy(h->magic, SNAP_MAGIC, sizeof h->magic);
    h->version = SNAP_VERSION;
    h->byte_order = SNAP_BYTE_ORDER;
    h->header_bytes = sizeof *h;
    h->node_bytes = sizeof(snap_node_t);
    h->range_bytes = sizeof(range);
    h->if_entry_bytes = sizeof(IF_entry_t);
    h->pair_bytes = sizeof(key_freq_pair_t);
    h->fan_out = M;
    h->dim = tree->dim;
    // Must equal the number of objects the tree walk found, because check_layout refuses a file
    // whose id section has another length.
    h->obj_n = obj_n;
    h->node_n = (int32_t)p->nodes.size();
    h->inner_n = tree->inner_n;
    h->leaf_n = tree->leaf_n;
    h->key_n = p->key_n;
    h->memory_v = meta->memory_v;
    h->memory_max = meta->memory_max;
    h->tree_memory_v = meta->tree_memory_v;
    h->tree_memory_max = meta->tree_memory_max;
    memcpy(h->source, meta->source, sizeof h->source);
    h->count[SEC_NODES] = p->nodes.size();
    h->count[SEC_IDS] = p->ids.size();
    h->count[SEC_RANGES] = p->ranges.size();
    h->count[SEC_IFS] = p->ifs.size();
    h->count[SEC_FREQ] = f->pairs.size();
    h->count[SEC_PROGRESS] = meta->progress_ids.size();
    // Fixes the place of every section before a byte is written. Three ids take 12 bytes, so the
    // section after them starts 16 bytes on; the end of the last, rounded up as well, is the
    // file's size.
    uint64_t at = round8(sizeof *h);
    for (int s = 0; s < SNAP_SECTIONS; s++) {
        h->offset[s] = at;
        at = round8(at + h->count[s] * RECORD_BYTES[s]);
    }
    h->file_bytes = at;
}

typedef struct snap_out {
    FILE* fp;          /* the temporary file of replace_begin */
    const char* path;  /* the snapshot, for messages */
    content_hash_t hash;
    uint64_t at; /* bytes written */
    int failed;  /* errno of the first failed write, 0 while none; later writes are dropped */
} snap_out_t;

/* Writes n bytes unless an earlier write failed; keeps the first failure. */
static void put(snap_out_t* o, const void* p, size_t n, bool hashed)
{
    if (o->failed == 0 && n > 0 && fwrite(p, 1, n, o->fp) != n)
        o->failed = errno != 0 ? errno : EIO;
    // Hashing and counting go on after a failed write. The position must keep advancing, or pad_to
    // would work out a gap larger than its eight zeros.
    if (hashed)
        hash_feed(&o->hash, p, n);
    o->at += n;
}

static void pad_to(snap_out_t* o, uint64_t offset)
{
    // Eight zeros are enough: an offset is the previous end rounded up to 8, so the gap is at most
    // 7 bytes.
    static const unsigned char zeros[8] = {0};
    put(o, zeros, (size_t)(offset - o->at), true);
}

/* The sections after the header, the header's hash fields then filled in. */
static void put_sections(snap_out_t* o, snap_header_t* h, const snap_parts_t* p, const key_freq_t* f,
                         const snap_meta_t* meta)
{
    const void* data[SNAP_SECTIONS] = {p->nodes.data(), p->ids.data(),     p->ranges.data(),
                                       p->ifs.data(),   f->pairs.data(),   meta->progress_ids.data()};
    // Same order as the SEC_ constants, since the loop pairs data[s] with count[s] and offset[s].
    hash_start(&o->hash);
    for (int s = 0; s < SNAP_SECTIONS; s++) {
        pad_to(o, h->offset[s]);
        put(o, data[s], (size_t)(h->count[s] * RECORD_BYTES[s]), true);
    }
    pad_to(o, h->file_bytes);
    h->content_hash = hash_end(&o->hash);
    // Comes after the other header fields are set, as it covers the bytes ahead of its own field;
    // changing one of those afterwards makes open_snapshot refuse the file.
    h->header_hash = hash_bytes(h, offsetof(snap_header_t, header_hash));
}

bool write_snapshot(const IRTree_t* tree, const char* path, int obj_n, const key_freq_t* f, const snap_meta_t* meta, mexo_error_t* err)
{
    snap_parts_t p;
    gather_tree(tree, &p);
    snap_header_t h;
    fill_header(&h, tree, &p, obj_n, f, meta);
    snap_out_t o = {replace_begin(path), path, content_hash_t(), 0, 0};
    if (o.fp == NULL)
        return write_error(err, path, errno);
    /* The header goes last, once the hashes are known: its room first. */
    snap_header_t blank;
    // Left out of the content hash, which the reader also starts just behind the header. Until the
    // real header replaces these zeros the file has no magic, so a half-written one is not taken
    // for a snapshot.
    memset(&blank, 0, sizeof blank);
    put(&o, &blank, sizeof blank, false);
    put_sections(&o, &h, &p, f, meta);
    // The flush brings out errors of writes still held in the buffer before the header declares
    // the contents complete. The chain stops at the first failure, and an earlier failed write
    // keeps its own errno.
    bool header_put = o.failed == 0 && fflush(o.fp) == 0 && fseek(o.fp, 0, SEEK_SET) == 0 &&
                      fwrite(&h, 1, sizeof h, o.fp) == sizeof h;
    if (!header_put && o.failed == 0)
        o.failed = errno != 0 ? errno : EIO;
    if (o.failed != 0) {
        fclose(o.fp);
        replace_abandon();
        return write_error(err, path, o.failed);
    }
    if (!replace_commit(o.fp))
        return write_error(err, path, errno);
    return true;
}

/* ---------------------------------------------------------------- reader */

/* Reads n bytes at offset; false at the end of the file or on an error
 * (errno 0 at the end). */
static bool read_at(int fd, void* p, size_t n, uint64_t offset, size_t* got)
{
    *got = 0;
    // pread may deliver less than asked or be interrupted by a signal, so the loop goes on from
    // the bytes already there. *got is right on failure too, which lets open_snapshot judge a
    // header that was read only in part.
    while (*got < n) {
        ssize_t r = pread(fd, (char*)p + *got, n - *got, (off_t)(offset + *got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (r == 0)
                errno = 0;
            return false;
        }
        *got += (size_t)r;
    }
    return true;
}

/* The sections lie in order after the header, within the file, each as
 * long as its records. */
static bool check_layout(const snap_header_t* h, char* why, size_t cap)
{
    if (h->dim < 1 || h->dim > SNAP_MAX_DIM)
        return fail(why, cap, "dimension %d is out of range 1..%d", h->dim, SNAP_MAX_DIM);
    // The sum is taken in 64 bits, as two large 32-bit counts could overflow and seem to agree.
    if (h->obj_n < 0 || h->node_n < 1 || h->inner_n < 0 || h->leaf_n < 1 || h->inner_n + (int64_t)h->leaf_n != h->node_n)
        return fail(why, cap, "the counts of objects (%d), nodes (%d), inner nodes (%d) and leaves (%d) do not agree",
                    h->obj_n, h->node_n, h->inner_n, h->leaf_n);
    if (h->count[SEC_NODES] != (uint64_t)h->node_n || h->count[SEC_IDS] != (uint64_t)h->obj_n)
        return fail(why, cap, "the node and id sections do not hold the header's nodes and objects");
    uint64_t at = round8(sizeof *h);
    for (int s = 0; s < SNAP_SECTIONS; s++) {
        // Comparing the count with a quotient comes first, so that the product count * record size
        // below cannot wrap around. The offset must be exactly the one the writer computes, which
        // rules out gaps and overlaps.
        if (h->count[s] > h->file_bytes / RECORD_BYTES[s] || h->offset[s] != at)
            return fail(why, cap, "section %d is out of place", s + 1);
        at = round8(at + h->count[s] * RECORD_BYTES[s]);
        if (at > h->file_bytes)
            return fail(why, cap, "section %d runs past the end of the file", s + 1);
    }
    // A word has 32 bits and so names at most 32 entries. This bounds the allocation that
    // make_snapshot_tree sizes by key_n.
    if (h->key_n > h->count[SEC_IFS] * 32)
        return fail(why, cap, "the header gives more keyword entries than the inverted files can hold");
    if (at != h->file_bytes)
        return fail(why, cap, "the sections end at byte %llu, but the file holds %llu", (unsigned long long)at,
                    (unsigned long long)h->file_bytes);
    return true;
}

// The reader uses the mapped records in place through casts, so their sizes must match this
// build's. The fan-out must match too, because M sizes the arrays of a node.
static bool same_layout(const snap_header_t* h)
{
    return h->version == SNAP_VERSION && h->header_bytes == sizeof *h && h->node_bytes == sizeof(snap_node_t) &&
           h->range_bytes == sizeof(range) && h->if_entry_bytes == sizeof(IF_entry_t) &&
           h->pair_bytes == sizeof(key_freq_pair_t) && h->fan_out == M;
}

snap_status open_snapshot(const char* path, snapshot_t* s, char* why, size_t cap)
{
    // Leaves data and the blocks null whatever the result, so release_snapshot can follow a failed
    // open.
    memset(s, 0, sizeof *s);
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT)
            return SNAP_MISSING;
        fail(why, cap, "cannot be opened: %s", strerror(errno));
        return SNAP_BAD;
    }
    struct stat st;
    size_t got = 0;
    snap_status status = SNAP_BAD;
    // The order of these tests matters. Each looks only at header bytes that were read, and the
    // layout is compared before the header's length and hash, so a file of another version with a
    // shorter header is reported as SNAP_OTHER_KIND and not as damaged. That status and
    // SNAP_MISSING leave why unwritten.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fail(why, cap, "is not a regular file");
    else if (!read_at(fd, &s->h, sizeof s->h, 0, &got) && errno != 0)
        fail(why, cap, "cannot be read: %s", strerror(errno));
    else if (got < sizeof s->h.magic || memcmp(s->h.magic, SNAP_MAGIC, sizeof SNAP_MAGIC) != 0)
        fail(why, cap, "is not a snapshot (it does not start with \"MEXOSNAP\")");
    else if (got >= offsetof(snap_header_t, header_bytes) && s->h.byte_order != SNAP_BYTE_ORDER)
        fail(why, cap, "was written with another byte order");
    else if (got >= offsetof(snap_header_t, fan_out) + sizeof(int32_t) && !same_layout(&s->h))
        status = SNAP_OTHER_KIND;
    else if (got < sizeof s->h)
        fail(why, cap, "ends at byte %zu, inside its header", got);
    else if (hash_bytes(&s->h, offsetof(snap_header_t, header_hash)) != s->h.header_hash)
        fail(why, cap, "has a damaged header (its hash differs)");
    else if (s->h.file_bytes != (uint64_t)st.st_size)
        fail(why, cap, "holds %llu bytes, but its header gives %llu (truncated or extended)",
             (unsigned long long)st.st_size, (unsigned long long)s->h.file_bytes);
    else if (check_layout(&s->h, why, cap))
        status = SNAP_OK;
    close(fd);
    return status;
}

/* The file is mapped read-only: its pages come from the page cache without
 * a copy.  The searches only read rectangles and inverted files. */
bool read_snapshot(const char* path, snapshot_t* s, char* why, size_t cap)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return fail(why, cap, "cannot be opened: %s", strerror(errno));
    struct stat st;
    size_t n = (size_t)s->h.file_bytes;
    // The path is opened a second time, so it may name another file than the one open_snapshot
    // checked; the size is compared here and the header bytes below.
    if (fstat(fd, &st) != 0 || (uint64_t)st.st_size != s->h.file_bytes) {
        close(fd);
        return fail(why, cap, "changed while it was read (its size is no longer the header's)");
    }
    void* m = mmap(NULL, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // Kept at once, because close may change errno before the message is made.
    int err = errno;
    close(fd);
    if (m == MAP_FAILED)
        return fail(why, cap, "cannot be read: %s", strerror(err));
    // Recorded before the remaining checks, so that after a failure further down release_snapshot
    // still unmaps the file.
    s->data = (unsigned char*)m;
    s->mapped = n;
    char message[MEXO_SNAP_MESSAGE];
    snprintf(message, sizeof message, "%s: the snapshot was cut short while the run read it; the run ends here.\n",
             path);
    // Set up before the first read of the mapping, as touching a page past the end of a file that
    // has since shrunk raises a signal instead of returning an error.
    if (!watch_mapping((const char*)m, n, message))
        return fail(why, cap, "cannot be watched: too many files are mapped at once");
    if (memcmp(s->data, &s->h, sizeof s->h) != 0)
        return fail(why, cap, "changed while it was read (another header)");
    if (hash_bytes(s->data + sizeof s->h, n - sizeof s->h) != s->h.content_hash)
        return fail(why, cap, "has damaged contents (their hash differs)");
    return true;
}

template <typename T>
static const T* section(const snapshot_t* s, int sec)
{
    // The cast is aligned: the mapping starts on a page boundary and check_layout accepts only
    // offsets that are multiples of 8.
    return (const T*)(s->data + s->h.offset[sec]);
}

bool snapshot_counts(const snapshot_t* s, key_freq_t* f, std::vector<int>* progress_ids, char* why, size_t cap)
{
    const key_freq_pair_t* pairs = section<key_freq_pair_t>(s, SEC_FREQ);
    size_t n = (size_t)s->h.count[SEC_FREQ];
    // Strictly ascending keys also exclude duplicates. The outputs are filled only after the
    // checks below, so a failure leaves them as they were.
    for (size_t i = 0; i < n; i++)
        if (pairs[i].key < 0 || (uint32_t)pairs[i].key > KEYWORD_MAX || pairs[i].freq < 1 ||
            (i > 0 && pairs[i].key <= pairs[i - 1].key))
            return fail(why, cap, "keyword count %zu is out of order or range", i + 1);
    const double counters[] = {s->h.memory_v, s->h.memory_max, s->h.tree_memory_v, s->h.tree_memory_max};
    for (double c : counters)
        if (!std::isfinite(c) || c < 0)
            return fail(why, cap, "a memory counter is not a size");
    f->pairs.assign(pairs, pairs + n);
    const int32_t* ids = section<int32_t>(s, SEC_PROGRESS);
    progress_ids->assign(ids, ids + s->h.count[SEC_PROGRESS]);
    return true;
}

/* Where the pass that makes the tree stands in each section. */
typedef struct snap_cursor {
    // Starts at 1, since the root at 0 has no parent.
    int64_t next_node; /* the first node no parent has claimed yet */
    int64_t next_obj;
    // Counts of single records used so far: ranges (dim per entry, not one per rectangle),
    // inverted-file entries and keyword nodes.
    uint64_t range, entry, key;
} snap_cursor_t;

static bool check_node_values(const snapshot_t* s, int64_t i, const snap_node_t* sn, const snap_cursor_t* c,
                              char* why, size_t cap)
{
    // Only a root that is itself a leaf may be empty, which is the form of a tree without objects.
    int lowest = i == 0 && sn->level == 0 ? 0 : 1;
    if (sn->num < lowest || sn->num > M)
        return fail(why, cap, "node %lld: entry count %d is out of range %d..%d", (long long)i + 1, sn->num, lowest, M);
    if (sn->level < 0 || sn->level >= s->h.node_n)
        return fail(why, cap, "node %lld: level %d is out of range", (long long)i + 1, sn->level);
    // Parents come first in the file, so a node must be claimed before its turn. If a root with
    // two leaves is followed by a fourth node, next_node is still 3 when i is 3, and the file is
    // refused.
    if (i > 0 && i >= c->next_node)
        return fail(why, cap, "node %lld is no node's child", (long long)i + 1);
    uint64_t rects = (uint64_t)sn->num * (uint64_t)s->h.dim;
    // Comparing with what is left, rather than adding to the cursor, avoids overflow; the
    // difference cannot go below zero because the cursor moves only past records that were checked
    // here.
    if (sn->if_n < 0 || (uint64_t)sn->if_n > s->h.count[SEC_IFS] - c->entry || rects > s->h.count[SEC_RANGES] - c->range)
        return fail(why, cap, "node %lld: its rectangles or inverted file run past their section", (long long)i + 1);
    if (sn->level == 0 && sn->num > s->h.obj_n - c->next_obj)
        return fail(why, cap, "node %lld: its objects run past the id section", (long long)i + 1);
    if (sn->level > 0 && sn->num > s->h.node_n - c->next_node)
        return fail(why, cap, "node %lld: its children run past the node section", (long long)i + 1);
    return true;
}

/* Ascending keywords of the loader's range, words naming entries only. */
static bool check_IF(const IF_entry_t* e, int if_n, int num, int64_t i, char* why, size_t cap)
{
    // For 3 entries this is 0x1FFFFFFF, leaving bits 31, 30 and 29 free for use. Shifting by 32
    // would be undefined, hence the separate case; with no entries every bit is outside.
    unsigned int outside = num >= 32 ? 0u : ~0u >> num; /* bit 31 - j names entry j */
    for (int k = 0; k < if_n; k++)
        if (e[k].key > KEYWORD_MAX || (k > 0 && e[k].key <= e[k - 1].key) || (e[k].word & outside) != 0)
            return fail(why, cap, "node %lld: inverted-file entry %d is out of order or names no entry",
                        (long long)i + 1, k + 1);
    return true;
}

static bool check_rects(const range* r, uint64_t n, int64_t i, char* why, size_t cap)
{
    for (uint64_t k = 0; k < n; k++)
        if (!std::isfinite(r[k].min) || !std::isfinite(r[k].max) || r[k].min > r[k].max)
            return fail(why, cap, "node %lld: a rectangle is not finite or has min above max", (long long)i + 1);
    return true;
}

/* A leaf's objects, their locations its rectangles and their keyword lists
 * the keywords, ascending, whose words name their positions, as a tree file's
 * reader makes them. */
static bool make_leaf_objects(const snapshot_t* s, node_t* n, snap_cursor_t* c, char* why, size_t cap)
{
    obj_t* objs = (obj_t*)s->obj_block + c->next_obj;
    // The block holds obj_n objects, then one list head per object, then key_n keyword nodes
    // shared by the leaves in file order.
    k_node_t* knodes = (k_node_t*)((obj_t*)s->obj_block + s->h.obj_n);
    const int32_t* ids = section<int32_t>(s, SEC_IDS) + c->next_obj;
    uint64_t bits = 0;
    for (int e = 0; e < n->if_n; e++)
        bits += (uint64_t)__builtin_popcount(n->if_v[e].word);
    // Tested before a node is linked, so the loop below cannot run past the end of the pool.
    if (bits > s->h.key_n - c->key)
        return fail(why, cap, "the leaves' inverted files hold more keyword entries than the header gives");
    k_node_t* tails[M];
    for (int j = 0; j < n->num; j++) {
        objs[j].id = ids[j];
        objs[j].seq = (int)(c->next_obj + j); /* leaf order, as the block holds them */
        objs[j].MBR = n->MBRs[j];
        // The head carries no keyword; the list proper starts at its next. The block was zeroed,
        // so the last node's next is already null.
        objs[j].k_head = tails[j] = &knodes[c->next_obj + j];
        n->child[j] = &objs[j];
    }
    k_node_t* next = knodes + s->h.obj_n + c->key;
    // Entries come in ascending keyword order and are appended at the tails, so every object's
    // list is ascending. Clearing the lowest set bit walks the word from its last entry:
    // 0xA0000000 has bits 29 and 31, giving position 2 and then 0.
    for (int e = 0; e < n->if_n; e++)
        for (unsigned int w = n->if_v[e].word; w != 0; w &= w - 1) {
            int pos = 31 - __builtin_ctz(w);
            next->key = n->if_v[e].key;
            tails[pos]->next = next;
            tails[pos] = next++;
        }
    c->key += bits;
    c->next_obj += n->num;
    return true;
}

static node_t* node_at(const snapshot_t* s, int64_t i) { return (node_t*)((char*)s->node_block + i * NODE_BLOCK); }

static bool make_node(snapshot_t* s, int64_t i, snap_cursor_t* c, char* why, size_t cap)
{
    const snap_node_t* sn = section<snap_node_t>(s, SEC_NODES) + i;
    if (!check_node_values(s, i, sn, c, why, cap))
        return false;
    // parent and loc were filled in when the parent was made, so this record must not be cleared
    // here; the root keeps the null parent and 0 of the zeroed block.
    node_t* n = node_at(s, i);
    n->num = sn->num;
    n->level = sn->level;
    n->dim = s->h.dim;
    n->seq = (int)i; /* breadth-first order, as the block holds them */
    // Both arrays lie in the node's own block behind the record, M + 1 slots each, so they are
    // freed with the block and never singly.
    n->child = (void**)((char*)n + sizeof(node_t));
    n->MBRs = (range**)(n->child + (M + 1));
    const range* rects = section<range>(s, SEC_RANGES) + c->range;
    uint64_t rect_n = (uint64_t)sn->num * (uint64_t)s->h.dim;
    if (!check_rects(rects, rect_n, i, why, cap))
        return false;
    // The cast drops const, but the pages are mapped read-only: writing through MBRs, an object's
    // MBR or if_v ends in a fault. With dim 2, entry 3 starts at range 6 of the node.
    for (int j = 0; j < sn->num; j++)
        n->MBRs[j] = (range*)rects + (size_t)j * s->h.dim;
    c->range += rect_n;
    n->if_n = sn->if_n;
    n->if_v = sn->if_n > 0 ? (IF_entry_t*)section<IF_entry_t>(s, SEC_IFS) + c->entry : NULL;
    if (!check_IF(n->if_v, n->if_n, n->num, i, why, cap))
        return false;
    c->entry += (uint64_t)sn->if_n;
    if (sn->level == 0)
        return make_leaf_objects(s, n, c, why, cap);
    // Claims the next num nodes as children: a root with 3 entries takes nodes 1 to 3, and node 1
    // then starts at 4. check_node_values has made sure that many are left.
    for (int j = 0; j < sn->num; j++) {
        int64_t k = c->next_node++;
        const snap_node_t* child = section<snap_node_t>(s, SEC_NODES) + k;
        // Levels dropping by exactly one down to 0 put all leaves at the same depth.
        if (child->level != sn->level - 1)
            return fail(why, cap, "node %lld: level %d is not one below its parent's %d", (long long)k + 1,
                        child->level, sn->level);
        node_t* cn = node_at(s, k);
        cn->parent = n;
        cn->loc = j;
        n->child[j] = cn;
    }
    return true;
}

static void free_tree_blocks(snapshot_t* s)
{
    free(s->node_block);
    free(s->obj_block);
    s->node_block = s->obj_block = NULL;
}

// Needs a snapshot that open_snapshot and read_snapshot accepted. The tree is written only after
// the last check; on failure the blocks are freed but the mapping stays for release_snapshot.
bool make_snapshot_tree(snapshot_t* s, IRTree_t* tree, char* why, size_t cap)
{
    const snap_header_t* h = &s->h;
    s->node_block = alloc_zeroed((size_t)h->node_n, NODE_BLOCK);
    s->obj_block = alloc_zeroed(1, (size_t)h->obj_n * sizeof(obj_t) + ((size_t)h->obj_n + h->key_n) * sizeof(k_node_t));
    snap_cursor_t c = {1, 0, 0, 0, 0};
    for (int64_t i = 0; i < h->node_n; i++)
        if (!make_node(s, i, &c, why, cap)) {
            free_tree_blocks(s);
            return false;
        }
    // The checks in make_node stop overruns; this one catches the opposite, records that no node
    // used.
    if (c.next_node != h->node_n || c.next_obj != h->obj_n || c.range != h->count[SEC_RANGES] ||
        c.entry != h->count[SEC_IFS] || c.key != h->key_n) {
        free_tree_blocks(s);
        return fail(why, cap, "the nodes do not use every record of the sections");
    }
    int inner = 0;
    for (int64_t i = 0; i < h->node_n; i++)
        inner += node_at(s, i)->level > 0;
    // The leaf count needs no test of its own, as check_layout has made sure that inner nodes and
    // leaves add up to the node count.
    if (inner != h->inner_n) {
        free_tree_blocks(s);
        return fail(why, cap, "the nodes hold %d inner nodes, but the header gives %d", inner, h->inner_n);
    }
    tree->dim = h->dim;
    tree->root = node_at(s, 0);
    tree->height = 0;
    tree->obj_n = h->obj_n;
    tree->inner_n = h->inner_n;
    tree->leaf_n = h->leaf_n;
    // Objects and nodes were numbered from 0 in file order, so these counts are the first numbers
    // not yet taken.
    tree->obj_seq_n = (int)h->obj_n;
    tree->node_seq_n = (int)h->node_n;
    tree->change_n = 0;
    return true;
}

void release_snapshot(snapshot_t* s, IRTree_t* tree)
{
    // Empties the tree only if it was made from this snapshot, and must come before the blocks are
    // freed, which sets node_block to null and would make the comparison fail.
    if (tree != NULL && s->node_block != NULL && tree->root == s->node_block)
        memset(tree, 0, sizeof *tree);
    free_tree_blocks(s);
    if (s->data != NULL) {
        // Watching ends before the unmapping, since the address range may be given to something
        // else afterwards.
        unwatch_mapping((const char*)s->data);
        munmap(s->data, s->mapped);
    }
    // With these and the block pointers cleared, a second call does nothing.
    s->data = NULL;
    s->mapped = 0;
}
