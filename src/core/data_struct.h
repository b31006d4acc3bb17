/*
 * Shared records of the spatial-keyword data model.  Every list starts with
 * a dummy head; adding links after the head unless an operation says
 * otherwise.  Objects are shared by pointer and never copied.  Memory is
 * counted, not measured: the accounted sizes below are the only amounts
 * ever added to or subtracted from a counter (mem_count.h).  A counted
 * record keeps the counter its maker named, and every entry added to it
 * or released with it later charges the same one.
 */
#ifndef DATA_STRUCT_H
#define DATA_STRUCT_H

#include <cstdint>
#include <cstdio>

#include "mem_count.h"

struct obj_set;
struct bst;
struct node;
struct kw_masks;

/* Accounted sizes in bytes: fixed figures, independent of sizeof(). */
#define SIZE_K_NODE 24        /* keyword-list node */
#define SIZE_PSI 16           /* keyword-set header */
#define SIZE_OBJ_NODE 72      /* object-set entry */
#define SIZE_OBJ_SET 16       /* object-set header */
#define SIZE_DISK 16          /* disk */
#define SIZE_RANGE 8          /* one dimension of a rectangle */
#define SIZE_BST 32           /* search-tree header */
#define SIZE_BST_NODE 88      /* search-tree node */
#define SIZE_B_HEAP 24        /* heap header */
#define SIZE_HEAP_SLOT 92     /* one h_obj with its heap-array entry */
#define SIZE_PTR 8            /* one entry of a pointer array */

typedef struct k_node {
    double key;          /* keyword id; 0 in a dummy head */
    struct k_node* next; /* next node, null at the end */
} k_node_t;

typedef struct psi {
    int key_n;         /* number of entries */
    k_node_t* k_head;  /* dummy head of the (unsorted) entry list */
    mem_count_t* mem;  /* the counter its header and entries charge */
} psi_t;

typedef struct range {
    float min; /* lower bound of the closed interval */
    float max; /* upper bound */
} range;

typedef struct loc {
    int dim;      /* number of coordinates */
    float* coord; /* dim coordinates */
} loc_t;

/* Fields ordered so that the record has no padding (24 bytes): the
 * dataset holds one per object. */
typedef struct obj {
    int id;           /* id from the location file (or 1..n for a loaded tree) */
    int seq;          /* the object's number among its tree's, from 0 (keyword_mask.h finds its
                         entry by it): the position in the dataset's array, or the loaded tree's own
                         count; -1: an object outside every tree */
    range* MBR;       /* dim ranges with min == max: the location */
    k_node_t* k_head; /* dummy head of the keyword list, file order */
} obj_t;

typedef struct obj_node {
    obj_t* obj_v;          /* the object (not owned) */
    struct obj_node* next; /* next entry */
    psi_t* psi_v;          /* query keywords the object holds (unified exact search) */
    double dist;           /* sort key of distance-ordered sets, else 0 */
} obj_node_t;

typedef struct obj_set {
    int obj_n;        /* number of entries after the head */
    obj_node_t* head; /* dummy entry whose obj_v is null */
    mem_count_t* mem; /* the counter its header and entries charge */
} obj_set_t;

typedef struct disk {
    loc_t* center; /* owned centre */
    double radius; /* radius */
    mem_count_t* mem; /* the counter it charges; null for a disk made in place, never released */
} disk_t;

typedef struct query {
    loc_t* loc_v; /* query location (owned) */
    psi_t* psi_v; /* query keywords (owned) */
    struct query_limit* limit; /* limits of the search answering it, set while one runs; null: none */
    struct kw_masks* masks;    /* keyword masks of the search answering it (keyword_mask.h), set while
                                  one runs; null: none, every test scans */
} query_t;

typedef struct tri {
    obj_t* o;   /* owner */
    obj_t* o_1; /* first object of the pair */
    obj_t* o_2; /* second object of the pair */
} tri_t;

#endif
