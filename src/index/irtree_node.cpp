/*
 * Node operations of the IR-tree: creating and releasing a node, entry
 * rectangles, and the covering rectangle and areas of a node's entries.
 * The tree counters of stat_v account every node and inner rectangle made
 * here; a node's inverted-file header is counted in the tree counter.
 */
#include <cfloat>
#include <cstdlib>

#include "alloc.h"
#include "irtree.h"

/* A node with its two arrays of M + 1 pointers, as accounted. */
static const int SIZE_NODE_ALL = SIZE_NODE + 2 * (M + 1) * SIZE_PTR;

void CreateNode(node_t*& pnode)
{
    pnode = (node_t*)alloc_zeroed(1, sizeof(node_t));
    pnode->child = (void**)alloc_zeroed(M + 1, sizeof(void*));
    pnode->MBRs = (range**)alloc_tree(M + 1, sizeof(range*), SIZE_NODE_ALL);
    /* The inverted file starts empty; its header is accounted as a search
     * tree's, made at query time and moved to the index. */
    mem_add(SIZE_BST);
    mem_move_to_tree(SIZE_BST);
}

/* RELEASE_NODE_ONLY (building) keeps the entry rectangles, which a split has
 * handed to the halves; RELEASE_NODE_AND_MBRS also frees an inner node's
 * own entry rectangles. */
void ReleaseNode(node_t* pnode, int tag)
{
    if (tag == RELEASE_NODE_AND_MBRS && pnode->level > 0) {
        for (int i = 0; i < pnode->num; i++) {
            free(pnode->MBRs[i]);
            tree_mem_sub(IRTree_v.dim * SIZE_RANGE);
        }
    }
    /* The release gives back what it frees to the query-time counter. */
    int released = SIZE_BST + IF_size(pnode) * SIZE_BST_NODE;
    mem_move_from_tree(released);
    release_node_IF(pnode);
    free(pnode->child);
    free(pnode->MBRs);
    free(pnode);
    tree_mem_sub(SIZE_NODE_ALL);
}

range* alloc_entry_MBR(int dim)
{
    range* MBR = (range*)alloc_tree(dim, sizeof(range), dim * SIZE_RANGE);
    return MBR;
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

void calc_MBR(node_t* pnode, range*& MBR)
{
    for (int j = 0; j < IRTree_v.dim; j++)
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
    for (int j = 0; j < IRTree_v.dim; j++) {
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
    for (int j = 0; j < IRTree_v.dim; j++) {
        float lo, hi;
        cover_dim(pnode, j, lo, hi);
        area *= (double)(hi - lo);
    }
    return area;
}

double GetIncArea(node_t* pnode, range* MBR)
{
    double area = 1.0, area_inc = 1.0;
    for (int j = 0; j < IRTree_v.dim; j++) {
        float lo, hi;
        cover_dim(pnode, j, lo, hi);
        area *= (double)(hi - lo);
        float lo_inc = MBR[j].min < lo ? MBR[j].min : lo;
        float hi_inc = MBR[j].max > hi ? MBR[j].max : hi;
        area_inc *= (double)(hi_inc - lo_inc);
    }
    return area_inc - area;
}
