/*
 * The sum-cost family: keyword-subset words and their lists, the exact
 * searches over keyword subsets (algorithms 8 and 82) and the greedy
 * approximation (algorithm 9).  A word's bit value 2^i stands for query
 * keyword number i, and its numeric value is the subset's table index.
 */
#ifndef SUM_ALG_H
#define SUM_ALG_H

#include "b_heap.h"
#include "data_struct.h"
#include "index.h"

/* Accounted sizes in bytes (fixed figures, independent of sizeof()). */
#define SIZE_BIT_NODE 16      /* keyword-subset word */
#define SIZE_BIT_SET 16       /* list of keyword-subset words */

/* Largest keyword count the exact searches accept.  Their two tables hold
 * 2^n entries of 8 + 8 bytes: 2^20 * 16 = 16 MiB, and the subset lists may
 * reach as many 16-byte words again.  It also stays well below the 32
 * keywords that one word can hold. */
#define SUM_EXACT_MAX_KEYWORDS 20

typedef struct bit_node {
    unsigned int bit_string; /* the subset: bit 2^i set for query keyword i */
    struct bit_node* next;   /* next node of the list, or null */
} bit_node_t;

typedef struct bit_set {
    int bit_n;           /* nodes after the head */
    bit_node_t* p_head;  /* dummy head; the first real node is p_head->next */
    mem_count_t* mem;    /* the counter the list and its nodes charge */
} bit_set_t;

/* Keyword-subset words and unordered lists of them.  Allocations count
 * SIZE_BIT_NODE / SIZE_BIT_SET; releases give it back. */
bit_node_t* alloc_bit_node(mem_count_t* mem);
bit_node_t* copy_bit_node(mem_count_t* mem, bit_node_t* bit_node_v);
bit_set_t* alloc_bit_set(mem_count_t* mem);
bool bit_set_find(bit_set_t* bit_set_v, bit_node_t* bit_node_v);
void bit_set_insert(bit_set_t* bit_set_v, bit_node_t* bit_node_v);
bool bit_set_remove(bit_set_t* bit_set_v, bit_node_t* bit_node_v);
bit_set_t* find_all_bit_set(mem_count_t* mem, bit_node_t* bit_node_v);
bit_node_t* psi_to_bit_node(mem_count_t* mem, double* a, int size, psi_t* psi_v);
unsigned int map_to_integer(bit_node_t* bit_node_v);
void release_bit_node(mem_count_t* mem, bit_node_t* bit_node_v);
void release_bit_set(bit_set_t* bit_set_v);

/* Entry points called by the driver; each returns a set the caller owns. */
obj_set_t* Sum_Exact(mem_count_t* mem, const IRTree_t* tree, query_t* q);
obj_set_t* Sum_Exact_new(mem_count_t* mem, const IRTree_t* tree, query_t* q);
obj_set_t* Sum_Appro(mem_count_t* mem, const IRTree_t* tree, query_t* q);

#endif
