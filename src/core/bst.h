/*
 * Red-black search tree with parent links and duplicate keys.  An in-order
 * walk lists keys ascending and equal keys in insertion order.  Each node's
 * rank fixes where it would sit in the tree the same operations build without
 * rebalancing (the plain shape), for callers whose order follows that shape.
 * The tree owns neither node allocation nor payloads; only bst_release and
 * bst_trim free nodes, and neither touches payloads.
 */
#ifndef BST_H
#define BST_H

#include <vector>

#include "data_struct.h"

typedef struct bst_node {
    struct bst_node* p;     /* parent; null at the root */
    struct bst_node* left;  /* left child */
    struct bst_node* right; /* right child */
    double key;             /* ordering key */
    unsigned int p_list;    /* word of child positions (node inverted files) */
    int red;                /* 1 red, 0 black */
    void* item;             /* the caller's record the key stands for; never read by the tree */
    void* item2;            /* a second record where the caller keys a pair of them */
    long long rank;         /* plain shape: a node's rank is above its ancestors' there */
} bst_node_t;

typedef struct bst {
    bst_node_t* root; /* null for an empty tree */
    int node_n;       /* number of nodes */
    double min;       /* least key (sentinel when empty) */
    double max;       /* greatest key (sentinel when empty) */
    long long next_rank; /* rank of the next inserted node */
    mem_count_t* mem; /* the counter its header and nodes charge */
} bst_t;

typedef struct bst_node_list {
    bst_node_t* bst_node_v;     /* remembered node */
    struct bst_node_list* next; /* next entry */
} bst_node_list_t;

bst_t* bst_ini(mem_count_t* mem);
void bst_release(bst_t* T);
/* Frees the subtree below x, its nodes charged to mem. */
void bst_release_sub(mem_count_t* mem, bst_node_t* x);
void bst_insert(bst_t* T, bst_node_t* z);
void bst_delete(bst_t* T, bst_node_t* x);
void bst_transplant(bst_t* T, bst_node_t* u, bst_node_t* v);
bst_node_t* bst_get_min(bst_node_t* x);
bst_node_t* bst_get_max(bst_node_t* x);
bst_node_t* bst_successor(bst_node_t* x);
bst_node_t* bst_search(bst_t* bst_v, double key);
void bst_trim(bst_t* bst_v, double u_bound);
/* Links the array nodes[0..n-1], ascending by key, into the empty tree T:
 * the tree and the ranks that inserting them median first (then each half
 * likewise) would give, in time linear in n. */
void bst_link_sorted(bst_t* T, bst_node_t* nodes, int n);
bool get_next_in_order(bst_node_t*& x, int& tag);
bool in_order_sub(bst_node_t*& x, int& tag);

/* The plain shape: the tree that inserting at a leaf and deleting by moving
 * the successor up, without rebalancing, would have built.  Its root is the
 * node of least rank; the post-order lists every node after its subtrees. */
bst_node_t* bst_plain_root(bst_t* T);
void bst_plain_post_order(bst_t* T, std::vector<bst_node_t*>& out);

#endif
