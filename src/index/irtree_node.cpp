/*
 * Node operations of the IR-tree: creating and releasing a node, entry
 * rectangles, and the covering rectangle and areas of a node's entries.
 * The tree's counter accounts every node and inner rectangle made here;
 * a node's inverted-file header is counted there too.  A
 * node, its two pointer arrays and, for an inner node made while building,
 * its entry rectangles are one allocation, so a descent reads few cache
 * lines; a loaded inner node's rectangles join a block of their own when
 * the node first changes.
 */
#include <cfloat>
#include <cstdlib>

#include "alloc.h"
#include "irtree.h"

/* A node with its two arrays of M + 1 pointers, as accounted. */
static const int SIZE_NODE_ALL = SIZE_NODE + 2 * (M + 1) * SIZE_PTR;

/* An inner node made while building holds its block of entry rectangles
 * after the pointer arrays, in the same allocation.  The place follows from
 * the node's address alone, so finding it reads nothing of the node. */
static const size_t NODE_HEAD = sizeof(node_t) + 2 * (M + 1) * sizeof(void*);
static range* embedded_MBR_block(const node_t* pnode) { return (range*)((char*)pnode + NODE_HEAD); }

void CreateLevelNode(IRTree_t* tree, node_t*& pnode, int level)
{
    int dim = tree->dim;
    size_t rects = level > 0 ? (size_t)(M + 1) * dim * sizeof(range) : 0;
    char* block = (char*)alloc_zeroed(1, NODE_HEAD + rects);
    pnode = (node_t*)block;
    pnode->level = level;
    pnode->dim = dim;
    pnode->seq = -1; /* numbered by the tree that takes it */
    pnode->child = (void**)(block + sizeof(node_t));
    pnode->MBRs = (range**)(pnode->child + (M + 1));
    if (level > 0)
        pnode->MBR_block = embedded_MBR_block(pnode);
    mem_add(&tree->mem, SIZE_NODE_ALL);
    /* The inverted file starts empty; its header is accounted as a search
     * tree's, made at query time and moved to the index. */
    mem_add(tree->keys_mem, SIZE_BST);
    mem_sub(tree->keys_mem, SIZE_BST);
    mem_add(&tree->mem, SIZE_BST);
    pnode->if_charged = SIZE_BST;
}

void CreateNode(IRTree_t* tree, node_t*& pnode) { CreateLevelNode(tree, pnode, 0); }

void prefetch_node(const node_t* pnode, int level, int dim)
{
    const char* p = (const char*)pnode;
    for (size_t off = 0; off < sizeof(node_t) + (M + 1) * sizeof(void*); off += 64)
        __builtin_prefetch(p + off);
    if (level == 0)
        return;
    const char* rects = (const char*)embedded_MBR_block(pnode);
    for (size_t off = 0; off < (size_t)(M + 1) * dim * sizeof(range); off += 64)
        __builtin_prefetch(rects + off);
}

/* RELEASE_NODE_ONLY (building) keeps the entry rectangles, which a split has
 * handed to the halves; RELEASE_NODE_AND_MBRS also frees an inner node's
 * own entry rectangles. */
void ReleaseNode(IRTree_t* tree, node_t* pnode, int tag)
{
    if (tag == RELEASE_NODE_AND_MBRS && pnode->level > 0) {
        if (pnode->MBR_block == NULL)
            for (int i = 0; i < pnode->num; i++)
                free(pnode->MBRs[i]);
        mem_give_back(&tree->mem, pnode->rects_charged);
    }
    release_node_IF(tree, pnode);
    if (pnode->MBR_block != embedded_MBR_block(pnode))
        free(pnode->MBR_block);
    free(pnode);
    mem_sub(&tree->mem, SIZE_NODE_ALL);
}

/* Position k's place in the node's block of entry rectangles.  A node whose
 * rectangles were allocated one each (a loaded tree's) moves them into a
 * block first, so that a node holds them one way only. */
static range* entry_MBR_slot(node_t* pnode, int k)
{
    int dim = pnode->dim;
    if (pnode->MBR_block == NULL) {
        pnode->MBR_block = (range*)alloc_zeroed((size_t)(M + 1) * dim, sizeof(range));
        for (int i = 0; i < pnode->num; i++) {
            range* alone = pnode->MBRs[i];
            pnode->MBRs[i] = pnode->MBR_block + (size_t)i * dim;
            for (int j = 0; j < dim; j++)
                pnode->MBRs[i][j] = alone[j];
            free(alone);
        }
    }
    pnode->MBRs[k] = pnode->MBR_block + (size_t)k * dim;
    return pnode->MBRs[k];
}

range* new_entry_MBR(IRTree_t* tree, node_t* pnode, int k)
{
    mem_add(&tree->mem, pnode->dim * SIZE_RANGE);
    pnode->rects_charged += pnode->dim * SIZE_RANGE;
    return entry_MBR_slot(pnode, k);
}

void move_entry_MBR(node_t* pnode, int k, const range* MBR)
{
    range* r = entry_MBR_slot(pnode, k);
    for (int j = 0; j < pnode->dim; j++)
        r[j] = MBR[j];
}

/* Least min and greatest max of dimension j over the node's entries; an
 * empty node gives the inverted range [FLT_MAX, -FLT_MAX]. */
static void cover_dim(node_t* pnode, int j, float& lo, float& hi)
{
    lo = FLT_MAX;
    hi = -FLT_MAX;
    for (int i = 0; i < pnode->num; i++) {
        const range& r = pnode->MBRs[i][j];
        if (r.min < lo)
            lo = r.min;
        if (r.max > hi)
            hi = r.max;
    }
}

range* parent_MBR(node_t* node_v)
{
    node_t* p = node_v->parent;
    if (p == NULL || node_v->loc < 0 || node_v->loc >= p->num)
        return NULL;
    return p->MBRs[node_v->loc];
}

void calc_MBR(node_t* pnode, range*& MBR)
{
    for (int j = 0; j < pnode->dim; j++)
        cover_dim(pnode, j, MBR[j].min, MBR[j].max);
}

range* get_MBR_node(node_t* pnode, int dim)
{
    range* MBR = (range*)alloc_zeroed(dim, sizeof(range));
    for (int j = 0; j < dim; j++)
        cover_dim(pnode, j, MBR[j].min, MBR[j].max);
    return MBR;
}

bool UpdateMRB(node_t* pnode, range*& MBR)
{
    bool changed = false;
    for (int j = 0; j < pnode->dim; j++) {
        float lo, hi;
        cover_dim(pnode, j, lo, hi);
        if (MBR[j].min != lo) {
            MBR[j].min = lo;
            changed = true;
        }
        if (MBR[j].max != hi) {
            MBR[j].max = hi;
            changed = true;
        }
    }
    return changed;
}

/* Side lengths are float differences widened to double; the product is double.
 * The covering rectangle is taken one dimension at a time, so no rectangle is
 * allocated. */
double GetArea(node_t* pnode)
{
    double area = 1.0;
    for (int j = 0; j < pnode->dim; j++) {
        float lo, hi;
        cover_dim(pnode, j, lo, hi);
        area *= (double)(hi - lo);
    }
    return area;
}

double GetIncArea(node_t* pnode, range* MBR)
{
    double area = 1.0, area_inc = 1.0;
    for (int j = 0; j < pnode->dim; j++) {
        float lo, hi;
        cover_dim(pnode, j, lo, hi);
        area *= (double)(hi - lo);
        float lo_inc = MBR[j].min < lo ? MBR[j].min : lo;
        float hi_inc = MBR[j].max > hi ? MBR[j].max : hi;
        area_inc *= (double)(hi_inc - lo_inc);
    }
    return area_inc - area;
}
