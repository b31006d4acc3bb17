/*
 * The snapshot of a run: whether it is fresh, its use in place of the text
 * files, and making it again.  Every file must have its recorded size,
 * modification time and inode; the location and keyword files are also
 * hashed whole on every run, so an edit of the data that keeps a file's size
 * and time is still seen.  The tree file, many times larger and replaced
 * only by a tree write (a new file renamed over it: a new inode and time),
 * is hashed when the snapshot is made and not again.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "alloc.h"
#include "content_hash.h"
#include "data_load.h"
#include "snapshot_step.h"

static const size_t WHY_CAP = 256;

static bool stat_source(const char* path, snap_source_t* s)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    s->size = (uint64_t)st.st_size;
    s->mtime_sec = (int64_t)st.st_mtim.tv_sec;
    s->mtime_nsec = (int64_t)st.st_mtim.tv_nsec;
    s->inode = (uint64_t)st.st_ino;
    return true;
}

/* The file as it is now, hashed; false when it cannot be read. */
static bool source_now(const char* path, snap_source_t* s)
{
    uint64_t size;
    return stat_source(path, s) && hash_file(path, &s->hash, &size) && size == s->size;
}

static bool same_stat(const snap_source_t* a, const snap_source_t* b)
{
    return a->size == b->size && a->mtime_sec == b->mtime_sec && a->mtime_nsec == b->mtime_nsec &&
           a->inode == b->inode;
}

static void source_paths(const mexo_config_t* cfg, const char* paths[SNAP_SOURCES])
{
    paths[SNAP_LOC] = cfg->loc_file;
    paths[SNAP_DOC] = cfg->doc_file;
    paths[SNAP_TREE] = cfg->tree_file;
}

/* Made for this configuration from the files as they are now.  The cheap
 * tests come first: sizes and times, then the contents. */
static bool is_fresh(const mexo_config_t* cfg, const snap_header_t* h)
{
    if (h->obj_n != cfg->obj_n || h->dim != cfg->dim)
        return false;
    const char* paths[SNAP_SOURCES];
    source_paths(cfg, paths);
    snap_source_t now[SNAP_SOURCES];
    for (int i = 0; i < SNAP_SOURCES; i++)
        if (!stat_source(paths[i], &now[i]) || !same_stat(&now[i], &h->source[i]))
            return false;
    for (int i = SNAP_LOC; i <= SNAP_DOC; i++)
        if (!source_now(paths[i], &now[i]) || !same_stat(&now[i], &h->source[i]) || now[i].hash != h->source[i].hash)
            return false;
    return true;
}

/* The message of a snapshot that cannot be used, into err. */
static bool snapshot_error(const snapshot_run_t* r, const char* why, mexo_error_t* err)
{
    return error_set(err, ERR_INPUT, "%s: the snapshot %s; remove it to have it made again from %s.", r->path, why,
                     r->tree_file);
}

bool load_data_from_snapshot(mexo_config_t* cfg, snapshot_run_t* r, key_freq_t* f, data_t** d, mexo_error_t* err)
{
    snprintf(r->path, sizeof r->path, "%s.snap", cfg->tree_file);
    r->tree_file = cfg->tree_file;
    r->fresh = false;
    *d = NULL;
    char why[WHY_CAP];
    snap_status st = open_snapshot(r->path, &r->snap, why, sizeof why);
    if (st == SNAP_BAD)
        return snapshot_error(r, why, err);
    if (st != SNAP_OK || !is_fresh(cfg, &r->snap.h))
        return true;
    std::vector<int> progress;
    if (!read_snapshot(r->path, &r->snap, why, sizeof why) ||
        !snapshot_counts(&r->snap, f, &progress, why, sizeof why)) {
        release_snapshot(&r->snap, NULL); /* its mapping, and the watch on it, go with the refusal */
        return snapshot_error(r, why, err);
    }
    r->fresh = true;
    for (size_t i = 0; i < progress.size(); i++)
        print_progress((int)i * PROGRESS_STEP, progress[i]);
    *d = (data_t*)alloc_zeroed(1, sizeof(data_t));
    (*d)->dim = cfg->dim;
    (*d)->obj_n = cfg->obj_n;
    return true;
}

bool snapshot_tree_step(mem_count_t* mem, snapshot_run_t* r, IRTree_t* tree, data_t* d, mexo_error_t* err)
{
    char why[WHY_CAP];
    if (!make_snapshot_tree(&r->snap, tree, why, sizeof why))
        return snapshot_error(r, why, err);
    d->obj_v = (obj_t*)r->snap.obj_block;
    mem->v = r->snap.h.memory_v;
    mem->peak = r->snap.h.memory_max;
    tree->keys_mem = mem;
    tree->mem.v = r->snap.h.tree_memory_v;
    tree->mem.peak = r->snap.h.tree_memory_max;
    return true;
}

bool make_snapshot(const mem_count_t* mem, mexo_config_t* cfg, snapshot_run_t* r, const IRTree_t* tree, const data_t* d,
                   const key_freq_t* f, mexo_error_t* err)
{
    snap_meta_t meta;
    const char* paths[SNAP_SOURCES];
    source_paths(cfg, paths);
    for (int i = 0; i < SNAP_SOURCES; i++)
        if (!source_now(paths[i], &meta.source[i])) {
            return error_set(err, ERR_INPUT, "Cannot read %s: %s.", paths[i], strerror(errno != 0 ? errno : EIO));
        }
    meta.memory_v = mem->v;
    meta.memory_max = mem->peak;
    meta.tree_memory_v = tree->mem.v;
    meta.tree_memory_max = tree->mem.peak;
    for (int i = 0; i < d->obj_n; i += PROGRESS_STEP)
        meta.progress_ids.push_back(d->obj_v[i].id);
    return write_snapshot(tree, r->path, d->obj_n, f, &meta, err);
}
