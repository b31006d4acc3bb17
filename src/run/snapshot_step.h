/*
 * Runs on a snapshot (tree_tag 2).  The snapshot is the tree file's name
 * with ".snap" added.  It stands for the dataset load and the tree step when
 * it was made for this obj_n and dim from the location, keyword and tree
 * files as they are now (size, modification time and contents); when it is
 * missing, stale or of another version, the run loads the text files as a
 * tree_tag 1 run does and makes it again after the tree step.  Either way
 * the run prints, answers and counts as the tree_tag 1 run.  A snapshot that
 * is damaged, truncated or no snapshot at all is an error for the caller.
 */
#ifndef SNAPSHOT_STEP_H
#define SNAPSHOT_STEP_H

#include "config.h"
#include "error.h"
#include "key_freq.h"
#include "tree_snapshot.h"

typedef struct snapshot_run {
    char path[MEXO_PATH_LEN + 8];
    const char* tree_file; /* the text it is made from, for messages */
    snapshot_t snap;
    bool fresh; /* read and sound: the run uses it */
} snapshot_run_t;

/* Looks at the snapshot of cfg's tree file.  When it is fresh, reads it,
 * prints the dataset load's lines from it, fills f and sets *d to the
 * dataset header the run holds (its objects come with the tree); otherwise
 * leaves *d null, and the run loads the text files.  A snapshot that is
 * there but cannot be used gives false and err filled, its mapping
 * released. */
bool load_data_from_snapshot(mexo_config_t* cfg, snapshot_run_t* r, key_freq_t* f, data_t** d, mexo_error_t* err);
/* The tree step of a fresh snapshot: tree, its counter and the query
 * counter mem as the tree_tag 1 run leaves them; false with err filled. */
bool snapshot_tree_step(mem_count_t* mem, snapshot_run_t* r, IRTree_t* tree, data_t* d, mexo_error_t* err);
/* After the tree step of a tree_tag 1 load: the snapshot of tree made
 * again; false with err filled when a source cannot be read or the snapshot
 * written. */
bool make_snapshot(const mem_count_t* mem, mexo_config_t* cfg, snapshot_run_t* r, const IRTree_t* tree, const data_t* d,
                   const key_freq_t* f, mexo_error_t* err);

#endif
