/*
 * First-in first-out queue of nodes for walking a tree breadth first; it
 * grows as needed and its owner frees item.
 */
#ifndef NODE_QUEUE_H
#define NODE_QUEUE_H

#include "alloc.h"
#include "irtree.h"

typedef struct node_queue {
    node_t** item; /* queued nodes */
    int head;      /* next to take */
    int rear;      /* next free slot */
    int size;      /* slots allocated */
} node_queue_t;

static inline void queue_put(node_queue_t* q, node_t* node_v)
{
    if (q->rear == q->size) {
        q->size = q->size ? 2 * q->size : 64;
        q->item = (node_t**)realloc_checked(q->item, q->size, sizeof(node_t*));
    }
    q->item[q->rear++] = node_v;
}

static inline node_t* queue_take(node_queue_t* q)
{
    return q->head < q->rear ? q->item[q->head++] : NULL;
}

#endif
