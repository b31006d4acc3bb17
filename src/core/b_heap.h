/*
 * Indexed binary min-heap.  The heap orders element indices; element records
 * stay in obj_arr at the index the caller gave them, and each remembers its
 * heap position in loc.  Slot 0 is unused.  Growth adds 1001 slots and may
 * replace the heap, so callers re-read b_h->obj_arr after every insert.
 */
#ifndef B_HEAP_H
#define B_HEAP_H

#include "data_struct.h"

struct cns;

/* What an element's payload is (e_tag). */
enum h_element_tag {
    E_TAG_NODE = 1, /* element is a node_t* */
    E_TAG_OBJ = 2,  /* element is an obj_t* */
};

typedef struct h_obj {
    int loc;          /* current heap position */
    double key;       /* priority; least key on top; negative marks dropped */
    node* node_v;     /* payload: tree node */
    obj_t* obj_v;     /* payload: object */
    struct cns* cns_v;/* payload: candidate node set (the node-set search) */
    void* element;    /* payload told apart by e_tag */
    int e_tag;        /* E_TAG_NODE or E_TAG_OBJ */
    void* element2;   /* second payload (an object) */
} h_obj_t;

typedef struct b_heap {
    int size;        /* slots per array; indices and positions 1..size-1 */
    int rear;        /* elements in the heap: positions 1..rear */
    h_obj_t* obj_arr;/* element records by element index */
    int* h_arr;      /* h_arr[p]: element index at heap position p */
    mem_count_t* mem; /* the counter the heap charges */
} b_heap_t;

b_heap_t* alloc_b_heap(mem_count_t* mem, int size);
/* The same heap, counted the same, with slots left unset: for a heap whose
 * records are all filled before b_h_insert queues them (a large heap of
 * which a search uses a few slots then costs no clearing). */
b_heap_t* alloc_b_heap_unzeroed(mem_count_t* mem, int size);
void release_b_heap(b_heap_t* b_h);
void b_h_insert(b_heap_t*& b_h, int n);
void b_h_push(b_heap_t*& b_h, int& rear, void* element, int e_tag, double key);
int b_h_get_top(b_heap_t* b_h);
bool b_h_is_empty(b_heap_t* b_h);
void b_h_restruct_heap(b_heap_t* b_h, int rear);

#endif
