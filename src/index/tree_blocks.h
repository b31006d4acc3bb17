/*
 * Bulk memory for the blocks a tree read from a file keeps as long as its
 * nodes live: inverted-file arrays, a leaf's objects with their keyword
 * lists, a leaf's rectangles.  Blocks are cut in turn from large mappings
 * whose pages are made present a stretch at a time, instead of one fault per
 * page; a block is zeroed and never freed alone: every block of a tree goes
 * back at once with the tree.  Nothing here is counted.
 */
#ifndef TREE_BLOCKS_H
#define TREE_BLOCKS_H

#include <cstddef>

struct block_link;

/* The blocks of one tree; all zero when it has none.  The fields are plain,
 * so the tree header holding them is zeroed and copied as it is. */
typedef struct tree_blocks {
    struct block_link* maps;  /* the mappings, the newest first */
    struct block_link* alone; /* blocks malloc made, the newest first */
    char* at;                 /* next free byte of the newest mapping; null when none */
    char* end;                /* end of the newest mapping */
    char* present;            /* end of its part made present */
} tree_blocks_t;

/* A zeroed block of bytes (at least one), aligned for any record, that
 * lives until release_tree_blocks; stops the run when memory runs out, as
 * alloc_zeroed does. */
void* tree_block_alloc(tree_blocks_t* b, size_t bytes);
/* Gives back every block of b and leaves b with none. */
void release_tree_blocks(tree_blocks_t* b);

#endif
