/*
 * The inverted file of an object set: a bst with one node per keyword, each
 * node owning the object set of the holders of its keyword, and the removal
 * lists that take an object out of it and put it back, all charged to the
 * counter the file was made with.  Objects are never copied or owned here.
 */
#ifndef FEASIBLE_IF_H
#define FEASIBLE_IF_H

#include "bst.h"
#include "data_struct.h"
#include "keyword_mask.h"

/* Accounted sizes in bytes (fixed figures, independent of sizeof()). */
#define SIZE_BST_NODE_LIST 16 /* entry of a list of search-tree nodes */

/* The objects holding the key of a node of an object-set inverted file. */
static inline obj_set_t* IF_holders(const bst_node_t* x) { return (obj_set_t*)x->item; }

/* Inverted file of an object set: keyword -> holders (released with release_IF).
 * A removal list from update_IF_obj must be restored before the inverted file
 * changes in any other way, and then released. */
bst_t* const_IF(mem_count_t* mem, kw_masks_t* mk, obj_set_t* obj_set_v, psi_t* psi_v);
/* The same inverted file from the holders of psi_v's i-th keyword,
 * holders[i][0 .. holder_n[i] - 1], listed in the order the file's list
 * takes (the reverse of the source set's order). */
bst_t* const_IF_holders(mem_count_t* mem, psi_t* psi_v, obj_t* const* const* holders, const int* holder_n);
bst_node_list_t* update_IF_obj(bst_t* IF_v, obj_t* obj_v);
void restore_IF_bst_node_list(bst_t* IF_v, bst_node_list_t* bst_node_list_v);
void release_bst_node_list(mem_count_t* mem, bst_node_list_t* bst_node_list_v);
/* Releases the inverted file with its nodes and their object sets. */
void release_IF(bst_t* t);
void release_IF_sub(mem_count_t* mem, bst_node_t* x);
/* Removal lists: a fresh head, and an entry put right behind the head. With
 * raise_peak false the counted entry may leave the memory peak below it. */
bst_node_list_t* alloc_bst_node_list_entry(mem_count_t* mem, bool raise_peak);
void push_bst_node_list_entry(mem_count_t* mem, bst_node_list_t* head, bst_node_t* node_v, bool raise_peak);

#endif
