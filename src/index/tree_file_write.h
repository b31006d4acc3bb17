/*
 * The tree file's writer; the format is described in tree_file_read.h.
 */
#ifndef TREE_FILE_WRITE_H
#define TREE_FILE_WRITE_H

#include "error.h"
#include "index.h"

/* Writes tree to tree_file (o_tag 1, the old file kept until the new
 * one is whole) or to standard output; false, err filled, when the file
 * cannot be created or written. */
bool print_and_check_tree(const IRTree_t* tree, int o_tag, const char* tree_file, mexo_error_t* err);

#endif
