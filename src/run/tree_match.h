/*
 * The check that a loaded tree holds the run's dataset: same dimension,
 * same objects by id, same keywords and locations.
 */
#ifndef TREE_MATCH_H
#define TREE_MATCH_H

#include <vector>

#include "dataset.h"
#include "error.h"
#include "index.h"

typedef struct tree_match_files {
    const char* tree_file; /* names used in messages */
    const char* loc_file;
    const char* doc_file;
} tree_match_files_t;

/* The keyword lists a load rewrote, as the dataset held them: record rec[i]
 * held keys[at[i]] .. keys[at[i + 1]] (at starts with 0), in its own
 * consecutive entries of the dataset's block. */
typedef struct kept_lists {
    std::vector<int> rec;
    std::vector<size_t> at;
    std::vector<double> keys;
} kept_lists_t;

/* Compares tree, just loaded, with the dataset; rounded tells that the
 * file stored 2-decimal coordinates (read_tree's result).  False at a
 * difference, err naming the node, the entry, the object and what differs. */
bool check_tree_matches_data(const IRTree_t* tree, const data_t* data_v, const tree_match_files_t* files, bool rounded,
                             mexo_error_t* err);
/* Reads files->tree_file into tree (read_tree) and compares it with the
 * dataset as check_tree_matches_data does, with the same outcome and
 * messages.  Each leaf is compared as soon as it is read and then takes
 * the dataset's records as its objects, their keyword lists rewritten to
 * the stored order (ascending, distinct): the tree holds no second copy of
 * the objects.  A difference, or a file with 2-decimal coordinates, leaves
 * the verdict to check_tree_matches_data after the read, and the leaves
 * read from then on make objects of their own.  False, err filled, when
 * the file cannot be read (tree then empty) or differs (tree then holds
 * the file's tree, for the caller to release).  With kept, each list
 * rewritten is added to it first, whatever the outcome. */
bool read_tree_matching_data(mem_count_t* keys_mem, IRTree_t* tree, data_t* data_v, const tree_match_files_t* files,
                             kept_lists_t* kept, mexo_error_t* err);
/* Gives the dataset's records the lists kept from them back, in their
 * entries as read, and empties kept. */
void restore_kept_lists(data_t* data_v, kept_lists_t* kept);

#endif
