/*
 * The IR-tree: an R-tree of fan-out M whose every node carries an inverted
 * file from keyword to the word of entry positions below which the keyword
 * occurs.  Leaves point to the objects and share their rectangles; inner
 * entries own a rectangle equal to the child's covering rectangle.  The
 * tree's counter accounts every node, inner rectangle and inverted-file
 * entry.
 */
#ifndef IRTREE_H
#define IRTREE_H

#include "bst.h"
#include "data_struct.h"
#include "dataset.h"
#include "index.h"
#include "node.h"

#include <vector>

/* The keyword counts of the dataset being built, in object order: a split
 * counts the keywords of all its leaf's objects, and reading them here
 * spares a walk along their scattered list nodes. */
typedef struct keyword_counts {
    const obj_t* first;          /* the dataset's first object; null when none is counted */
    int obj_n;                   /* objects counted */
    std::vector<uint32_t> count; /* object i's keywords the inverted files hold */
} keyword_counts_t;
typedef struct moved_key {
    uint32_t key;      /* a keyword of the second half of a split */
    unsigned int word; /* the positions it has in the parent after the split */
} moved_key_t;
/* What the inverted-file updates of one build (or one Insert) carry from
 * call to call: made where the build starts and dropped where it ends, so
 * that two builds share nothing.  The lists only keep their room between
 * calls; each update clears the one it fills before use. */
typedef struct build_scratch {
    IRTree_t* tree;                 /* the tree built, whose counter the inverted files charge */
    keyword_counts_t counted;       /* pack_keywords' counts; empty when none */
    const obj_t* inserted_obj;      /* the object being inserted; null between insertions */
    std::vector<uint32_t> inserted; /* its keywords as the inverted files hold them */
    std::vector<uint32_t> keys;     /* the keywords one update collects */
    std::vector<int> locs;          /* const_IF: the position each collected keyword came from */
    std::vector<moved_key_t> moved; /* split_parent_IF: the second half's keywords */
    std::vector<uint32_t> fresh;    /* keywords new at a parent, to climb on */
    std::vector<node_t*> todo;      /* close_tree_IF: nodes left to close */
} build_scratch_t;

/* Building (irtree.cpp).  Both leave every inverted file in its sorted
 * array; build_IRTree moves them there once, after the last object.  The
 * keyword lists an update gathers for a moment charge keys_mem (the tree's
 * own, for Insert). */
void build_IRTree(mem_count_t* keys_mem, IRTree_t* tree, data_t* data);
/* An empty tree of dim dimensions: a leaf as its root, and the tree's
 * counter started from zero; the keyword lists it makes later charge
 * keys_mem. */
void ini_tree(mem_count_t* keys_mem, IRTree_t* tree, int dim);
void Insert(IRTree_t* tree, obj_t* obj);
node_t* ChooseLeaf(node_t* pnode, range* MBR);
void NeedLeastArea(node_t* pnode, range* MBR, int& loc);
node_t* InsertSub(IRTree_t* tree, build_scratch_t* bs, node_t* pnode, void* obj);
node_t* CreateNewRoot(IRTree_t* tree, build_scratch_t* bs, node_t* node_1, node_t* node_2);
void AdjustTree(node_t* pnode);

/* Nodes and their rectangles (irtree_node.cpp).  A split hands the entry
 * rectangles of the node it releases to the halves (RELEASE_NODE_ONLY);
 * releasing a tree frees an inner node's own entry rectangles too. */
enum release_mode {
    RELEASE_NODE_ONLY = 0,     /* the node, its arrays and inverted file */
    RELEASE_NODE_AND_MBRS = 1, /* also an inner node's entry rectangles */
};
/* A zeroed node of the level, counted; an inner node's entry rectangles
 * come with it (MBR_block).  CreateNode makes a leaf, or a node whose level
 * and rectangles the caller sets. */
void CreateLevelNode(IRTree_t* tree, node_t*& pnode, int level);
void CreateNode(IRTree_t* tree, node_t*& pnode);
/* Starts loading what a descent reads of a node of the level (its fields,
 * child pointers and, made while building, entry rectangles) without
 * reading the node: only a hint. */
void prefetch_node(const node_t* pnode, int level, int dim);
void ReleaseNode(IRTree_t* tree, node_t* pnode, int tag);
/* The rectangle of a new entry at position k of the inner node pnode,
 * counted as an inner rectangle; its contents are the caller's to set. */
range* new_entry_MBR(IRTree_t* tree, node_t* pnode, int k);
/* Entry k of the inner node pnode takes a copy of the rectangle MBR, which
 * an inner rectangle already counted holds (a split moves entries so). */
void move_entry_MBR(node_t* pnode, int k, const range* MBR);
/* The rectangle the parent stores for node_v, or null for the root (or for a
 * node whose recorded position is out of the parent's range). */
range* parent_MBR(node_t* node_v);
void calc_MBR(node_t* pnode, range*& MBR);
range* get_MBR_node(node_t* pnode, int dim);
bool UpdateMRB(node_t* pnode, range*& MBR);
double GetArea(node_t* pnode);
double GetIncArea(node_t* pnode, range* MBR);
/* Releases the tree whole (nodes, inner rectangles, inverted files, lowering
 * the counters as building raised them) and leaves it zeroed without a root;
 * the blocks a loaded tree was cut from go back in either mode, and
 * TREE_FREE_OBJECTS also gives back the counts of the objects read_tree
 * made.  The run never releases its tree; tests and tools that make
 * several trees in one process do. */
enum tree_objects_mode {
    TREE_KEEP_OBJECTS = 0, /* the objects belong to a dataset */
    TREE_FREE_OBJECTS = 1, /* the objects are read_tree's */
};
void release_IRTree(IRTree_t* tree, int obj_tag);

/* Quadratic split (irtree_split.cpp).  The candidates are pnode's entries
 * and obj; the map tells where each went: candidate i (the new entry is -1)
 * to half[i + 1] (0: node_1, 1: node_2) at position pos[i + 1]. */
typedef struct split_map {
    int half[M + 1];
    int pos[M + 1];
} split_map_t;
/* Splits into two new nodes, node_1 in pnode's place below its parent;
 * pnode itself is left to the caller. */
void split_entries(IRTree_t* tree, node_t* pnode, void* obj, node_t*& node_1, node_t*& node_2, split_map_t* map);
/* split_entries, then pnode released and replaced by node_1. */
void SplitNode(IRTree_t* tree, node_t*& pnode, node_t*& node_2, void* obj);
void AssignEntry(node_t* pnode, node_t* node_c, void* obj, range* MBR);

/* Node inverted files (irtree_if.cpp). */
void const_IF(build_scratch_t* bs, node_t* node_v);
/* The inverted files of the halves of a split of old_node, whose inverted
 * file covers its entries, made from it: positions move as the map says and
 * the new entry's keywords join.  Nothing is counted: count_const_IF does,
 * once old_node is released. */
void split_IF(build_scratch_t* bs, node_t* old_node, void* obj, const split_map_t* map, node_t* node_1,
              node_t* node_2);
/* Starts loading the keyword counts of a leaf's objects, which counting
 * the halves of its split reads (only a hint; nothing for an inner node). */
void prefetch_entry_counts(const build_scratch_t* bs, const node_t* node_v);
/* The counts const_IF makes for the inverted file node_v already holds. */
void count_const_IF(const build_scratch_t* bs, node_t* node_v);
void adjust_IF(build_scratch_t* bs, node_t* c_node, void* obj, int loc);
/* Renews bit loc of p_node after the child there, the first half of a
 * split, took the place of the split node; node_2 is the second half. */
void adjust_parent_IF(build_scratch_t* bs, node_t* p_node, int loc, node_t* node_2);
/* The same for a parent with room, where node_2 has just taken position
 * loc_2: both halves' keywords get their bits, and the new ones climb, as
 * adjust_parent_IF followed by adjust_IF of node_2 at loc_2 would leave them. */
void split_parent_IF(build_scratch_t* bs, node_t* p_node, int loc, node_t* node_2, int loc_2);
/* Counts the keywords of obj_v[0..obj_n-1] for the insertions that follow
 * (the lists must not change meanwhile), and drops the counts. */
void pack_keywords(build_scratch_t* bs, const obj_t* obj_v, int obj_n);
void unpack_keywords(build_scratch_t* bs);
/* Notes obj's keywords as those of the insertion under way, which the
 * updates of inverted files along its path rely on. */
void start_insert_IF(build_scratch_t* bs, const obj_t* obj);
/* Copies entries, strictly ascending by keyword, into the node's empty
 * inverted file. */
void link_IF(node_t* node_v, const std::vector<IF_entry_t>& entries);
/* Moves the entries of every node at or below node_v that holds them in a
 * hash table back into its sorted array. */
void close_tree_IF(build_scratch_t* bs, node_t* node_v);
/* Entries of the node's inverted file (its keywords), wherever they live. */
int IF_size(const node_t* node_v);
/* The word of key in the node's inverted file, or null when key has no
 * entry (an entry's word may be 0). */
const unsigned int* IF_find(const node_t* node_v, double key);
/* Charges n entries of amount bytes each of the node's inverted file to the
 * tree counter, and records them with the node. */
void charge_IF(IRTree_t* tree, node_t* node_v, int amount, long n);
/* Frees the node's inverted file and gives back to the tree counter all
 * that was charged for it. */
void release_node_IF(IRTree_t* tree, node_t* node_v);
k_node_t* collect_keywords_list(mem_count_t* mem, k_node_t* k_head);
/* The keywords of the node's sorted inverted file, ascending, as a counted list. */
k_node_t* collect_keywords_IF(mem_count_t* mem, const node_t* node_v);

#endif
