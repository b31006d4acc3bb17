/*
 * The cover walk: a binary heap of tree entries keyed by their least
 * distance to the point.  Opening a node looks each keyword up once in its
 * inverted file; an entry's keyword set is read off the words' bit at its
 * position, so a leaf entry's set is exactly its object's query keywords.
 */
#include <cmath>
#include <cstdlib>

#include "alloc.h"
#include "cover_walk.h"
#include "geometry.h"
#include "irtree.h"
#include "node_relevance.h"

#define WALK_FIRST_CAP 256 /* slots of a new walk; the heap doubles when full */

static void walk_grow(cover_walk_t* w)
{
    int cap = w->cap == 0 ? WALK_FIRST_CAP : 2 * w->cap;
    w->heap = (walk_item_t*)realloc_checked(w->heap, (size_t)cap, sizeof(walk_item_t));
    mem_add_n(w->mem, SIZE_WALK_ITEM, cap - w->cap);
    w->cap = cap;
}

static void walk_push(cover_walk_t* w, double dist, void* entry, uint64_t keys, int is_obj)
{
    if (!w->keep(w->ctx, dist, keys))
        return;
    if (w->n == w->cap)
        walk_grow(w);
    int p = w->n++;
    while (p > 0 && w->heap[(p - 1) / 2].dist > dist) {
        w->heap[p] = w->heap[(p - 1) / 2];
        p = (p - 1) / 2;
    }
    w->heap[p] = walk_item_t{dist, entry, keys, is_obj};
}

static walk_item_t walk_pop(cover_walk_t* w)
{
    walk_item_t top = w->heap[0];
    walk_item_t last = w->heap[--w->n];
    int p = 0;
    for (;;) {
        int c = 2 * p + 1;
        if (c >= w->n)
            break;
        if (c + 1 < w->n && w->heap[c + 1].dist < w->heap[c].dist)
            c++;
        if (!(w->heap[c].dist < last.dist))
            break;
        w->heap[p] = w->heap[c];
        p = c;
    }
    w->heap[p] = last;
    return top;
}

/* The words of the wanted keywords of the list in the node's inverted
 * file (0 for the others). */
static unsigned int node_words(node_t* node_v, const double* keys, int key_n, uint64_t wanted, unsigned int* word)
{
    unsigned int any = 0;
    for (int j = 0; j < key_n; j++) {
        word[j] = (wanted >> j & 1) ? has_key_node(node_v, keys[j]) : 0;
        any |= word[j];
    }
    return any;
}

/* Queues the entries of a node whose entry held the keywords below; only
 * those, and only the wanted ones, are looked up in its inverted file.
 * An entry's set collects the keywords whose word has its position's bit
 * (position k is the bit of value 2^(31 - k)). */
static void walk_open(cover_walk_t* w, node_t* node_v, uint64_t below)
{
    unsigned int word[64];
    unsigned int any = node_words(node_v, w->keys, w->key_n, w->wanted & below, word);
    uint64_t keys[32] = {0};
    for (int j = 0; j < w->key_n; j++)
        for (unsigned int bits = word[j]; bits != 0; bits &= bits - 1)
            keys[31 - __builtin_ctz(bits)] |= (uint64_t)1 << j;
    for (unsigned int bits = any; bits != 0; bits &= ~(1u << (31 - __builtin_clz(bits)))) {
        int i = __builtin_clz(bits);
        if (node_v->level == 0) {
            obj_t* obj_v = (obj_t*)node_v->child[i];
            walk_push(w, dist_obj_loc(obj_v, w->at), obj_v, keys[i], 1);
        } else {
            walk_push(w, calc_minDist(node_v->MBRs[i], w->at), node_v->child[i], keys[i], 0);
        }
    }
}

uint64_t walk_tree_keys(const IRTree_t* tree, const double* keys, int key_n)
{
    node_t* root = tree->root;
    if (root == NULL || root->num == 0)
        return 0;
    unsigned int word[64];
    node_words(root, keys, key_n, ~(uint64_t)0, word);
    uint64_t held = 0;
    for (int j = 0; j < key_n; j++)
        if (word[j] != 0)
            held |= (uint64_t)1 << j;
    return held;
}

void walk_start(mem_count_t* mem, cover_walk_t* w, const IRTree_t* tree, loc_t* at, const double* keys, int key_n,
                walk_keep_fn keep, void* ctx)
{
    *w = cover_walk_t{mem, NULL, 0, 0, at, keys, key_n, keep, ctx, INFINITY, ~(uint64_t)0};
    node_t* root = tree->root;
    if (root == NULL || root->num == 0)
        return;
    range* MBR = get_MBR_node(root, tree->dim);
    walk_push(w, calc_minDist(MBR, at), root, walk_tree_keys(tree, keys, key_n), 0);
    free(MBR);
}

obj_t* walk_next(cover_walk_t* w, double* dist, uint64_t* keys)
{
    while (w->n > 0 && w->heap[0].dist < w->stop) {
        walk_item_t top = walk_pop(w);
        if (!w->keep(w->ctx, top.dist, top.keys))
            continue;
        if (top.is_obj) {
            *dist = top.dist;
            *keys = top.keys;
            return (obj_t*)top.entry;
        }
        walk_open(w, (node_t*)top.entry, top.keys);
    }
    return NULL;
}

void walk_release(cover_walk_t* w)
{
    mem_sub_n(w->mem, SIZE_WALK_ITEM, w->cap);
    free(w->heap);
    *w = cover_walk_t{NULL, NULL, 0, 0, NULL, NULL, 0, NULL, NULL, INFINITY, 0};
}
