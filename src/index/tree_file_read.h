/*
 * The tree file's loader.  This comment is the format's one description;
 * the writer (tree_file_write.h) follows it.
 *
 * Format (text; the loader reads blank-separated tokens, never lines):
 *   50 blanks, "R-Tree Information"
 *   "M m Inner-nodes Leaf-nodes Objects Dimension"      six column names
 *   32 20 inner_n leaf_n obj_n dim                      then an empty line
 *   "num level loc addr parent"                         five column names
 * then one block per node, breadth first (root, its children in entry
 * order, their children, ...); a tree without objects has no blocks:
 *   num level loc identity parent-identity              (parent 0 at the root)
 *   one identity per entry (object id in a leaf, child identity otherwise),
 *       then the labels "min" and "max"
 *   per dimension: min max of every entry, then min max of the node's
 *       covering range, each the shortest text that reads back to the same
 *       float (files written before held 2 decimals, and still load)
 *   per inverted-file entry, ascending keyword: "keyword:" and the word of
 *       entry positions as an unsigned decimal (position k is bit 2^(31-k))
 *   "-1", then an empty line
 * Identities are the low 32 bits of a node's address in upper-case hex; the
 * loader skips them.  A loaded object takes its id from its leaf entry, its
 * location from the entry's rectangle and its keywords, ascending, from the
 * leaf's inverted file.
 */
#ifndef TREE_FILE_READ_H
#define TREE_FILE_READ_H

#include "error.h"
#include "irtree.h"

/* Reads the file's tree, with new objects, into tree (released or never
 * built).  A file that cannot be read or is damaged gives false, err naming
 * the node and the problem, and an empty tree.  The objects' keyword lists
 * are charged to keys_mem, which the tree's release gives them back to.
 * *rounded (when not null) tells whether
 * the file holds objects and every coordinate in it has two decimals, the
 * form of files written before exact coordinates. */
bool read_tree(mem_count_t* keys_mem, IRTree_t* tree, const char* ir_tree_f, bool* rounded, mexo_error_t* err);

/* A leaf's objects as the file stores them: entry i has the id ids[i], the
 * location rects + i * dim and the keywords keys[at[i]] up to keys[at[i + 1]],
 * ascending and distinct. */
typedef struct stored_leaf {
    int num;              /* entries */
    int dim;              /* ranges per location */
    const int* ids;       /* object ids, entry order */
    const range* rects;   /* locations, dim ranges each, entry order */
    const uint32_t* keys; /* every entry's keywords, entry after entry */
    const int* at;        /* num + 1 starts in keys */
} stored_leaf_t;

/* Offered each leaf in file order once it and the leaf after it are read:
 * either puts into objs[0..num-1] records that exist already and now hold
 * exactly the stored ids, locations and keywords (in the stored order), and
 * into locs[0..num-1] their locations, and returns true, or returns false
 * and the reader makes the leaf's objects itself. */
typedef bool (*leaf_adopt_fn)(const stored_leaf_t* s, obj_t** objs, range** locs, void* ctx);
/* Told a leaf's object ids before its objects are offered: stage 0 once its
 * entry line is read, stage 1 once its rectangles are, stage 2 once the
 * next leaf's entry line is, so that the adopter can fetch the records it
 * will compare while the rest of the leaf, and the next, is parsed.  Ids
 * not yet checked; nothing may depend on the call. */
typedef void (*leaf_ahead_fn)(const int* ids, int num, int stage, void* ctx);

typedef struct leaf_adopter {
    leaf_adopt_fn adopt; /* offered each leaf */
    leaf_ahead_fn ahead; /* may be null */
    void* ctx;           /* the argument of both */
    int obj_seq_base;    /* adopted objects' numbers are below this; the reader numbers its own from here */
} leaf_adopter_t;

/* read_tree, offering every leaf to the adopter.  A leaf whose objects were
 * adopted points at those records and at their rectangles, and marks
 * itself so (objs_adopted): releasing the tree leaves them alone. */
bool read_tree_adopting(mem_count_t* keys_mem, IRTree_t* tree, const char* ir_tree_f, const leaf_adopter_t* adopter, bool* rounded,
                        mexo_error_t* err);

#endif
