/*
 * Bulk memory for the blocks a tree read from a file keeps as long as its
 * nodes live: inverted-file arrays, a leaf's objects with their keyword
 * lists, a leaf's rectangles.  Blocks are cut in turn from large mappings
 * whose pages are made present a stretch at a time, instead of one fault per
 * page; a block is zeroed and never reused, and the mappings go back once
 * every block cut from them has been freed.  Nothing here is counted.
 */
#ifndef TREE_BLOCKS_H
#define TREE_BLOCKS_H

#include <cstddef>

/* A zeroed block of bytes (at least one), aligned for any record; stops the
 * run when memory runs out, as alloc_zeroed does. */
void* tree_block_alloc(size_t bytes);
/* Frees a block of tree_block_alloc, or any malloc'ed pointer (or null). */
void tree_block_free(void* p);

#endif
