/*
 * The tree file's writer; the format is described in tree_file_read.h.
 */
#ifndef TREE_FILE_WRITE_H
#define TREE_FILE_WRITE_H

/* Writes IRTree_v; a failed write ends the run with status 1. */
bool print_and_check_tree(int o_tag, const char* tree_file);

#endif
