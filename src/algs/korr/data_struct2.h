/*
 * Records of the node-set searches: lists of tree nodes, candidate node sets
 * and their level-wise lists, and the levelled object-set lists.  Every list
 * starts with a dummy head.  A node set owns its node_list entries but not
 * the tree nodes; a list owns its sets; a list set owns its lists.
 */
#ifndef DATA_STRUCT2_H
#define DATA_STRUCT2_H

#include "data_struct.h"

/* Accounted sizes in bytes (fixed figures, independent of sizeof()). */
#define SIZE_NODE_LIST 16     /* node_list entry */
#define SIZE_CNS 24           /* candidate node set */
#define SIZE_CNS_LIST 24      /* list of node sets */
#define SIZE_CNS_LIST_SET 16  /* list of node-set lists */
#define SIZE_OBJ_SET_LIST 32  /* levelled object-set list header or entry */

typedef struct node_list {
    node* node_v;           /* the tree node (not owned) */
    struct node_list* next; /* next entry */
} node_list_t;

typedef struct cns {
    node_list_t* list_head; /* dummy head of the set's nodes */
    int node_n;             /* number of nodes */
    struct cns* next;       /* next set in a cns_list */
    mem_count_t* mem;       /* the counter the set and its entries charge */
} cns_t;

typedef struct cns_list {
    cns_t* head;           /* dummy head set */
    int cns_n;             /* number of sets */
    struct cns_list* next; /* next list in a cns_list_set */
    mem_count_t* mem;      /* the counter the list charges */
} cns_list_t;

typedef struct cns_list_set {
    cns_list_t* head; /* dummy head list */
    int list_n;       /* number of lists */
    mem_count_t* mem; /* the counter the list set charges */
} cns_list_set_t;

typedef struct obj_set_list {
    int obj_set_n;             /* in a header: entries in its next chain */
    obj_set_t* obj_set_v;      /* in an entry: the object set; null in a header */
    struct obj_set_list* next; /* next entry of the chain */
    struct obj_set_list* down; /* in a header: header of the next level */
    mem_count_t* mem;          /* the counter the header or entry charges */
} obj_set_list_t;

#endif
