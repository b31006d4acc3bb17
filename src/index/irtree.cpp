/*
 * Building the IR-tree by inserting one object at a time: least-enlargement
 * descent, insertion into a node, the upward rectangle fix and the new root
 * of a root split (node operations are in irtree_node.cpp).  After every
 * insertion each inner entry's rectangle equals its child's covering rectangle
 * and the tree's counter holds every live node, inner rectangle and
 * inverted-file entry.
 */
#include <cassert>
#include <cfloat>
#include <cstdio>
#include <cstdlib>

#include "dataset.h"
#include "irtree.h"
#include "loaded_leaf.h"

/* Starts loading the child pointers and entry rectangles of a node that
 * holds its rectangles one each (a loaded tree's) at once: the descent waits
 * for them together rather than one after another.  A node with a block of
 * rectangles is a built one, whose block and child pointers the descent
 * started loading when it chose the node (prefetch_node), or the root, which
 * every insertion reads; a loaded node whose rectangles later joined a block
 * goes without. */
static void prefetch_entries(const node_t* pnode)
{
    if (pnode->MBR_block != NULL)
        return;
    const char* child = (const char*)pnode->child;
    for (size_t off = 0; off < (size_t)pnode->num * sizeof(void*); off += 64)
        __builtin_prefetch(child + off);
    for (int i = 0; i < pnode->num; i++)
        __builtin_prefetch(pnode->MBRs[i]);
}

/* NeedLeastArea's scan of the entries, for rectangles of dim dimensions. */
static inline int least_increase(const node_t* pnode, const range* MBR, int dim)
{
    double inc_best = DBL_MAX, ori_best = DBL_MAX;
    int best = 0;
    for (int i = 0; i < pnode->num; i++) {
        const range* r = pnode->MBR_block != NULL ? pnode->MBR_block + (size_t)i * dim : pnode->MBRs[i];
        double enl = 1.0, ori = 1.0;
        for (int j = 0; j < dim; j++) {
            float lo = r[j].min < MBR[j].min ? r[j].min : MBR[j].min;
            float hi = r[j].max > MBR[j].max ? r[j].max : MBR[j].max;
            enl *= (double)(hi - lo);
            ori *= (double)(r[j].max - r[j].min);
        }
        double inc = enl - ori;
        /* Least increase; on an equal increase the strictly smaller area; a
         * remaining tie keeps the lower position. */
        bool better = inc < inc_best || (inc == inc_best && ori < ori_best);
        inc_best = better ? inc : inc_best;
        ori_best = better ? ori : ori_best;
        best = better ? i : best;
    }
    return best;
}

void NeedLeastArea(node_t* pnode, range* MBR, int& loc)
{
    prefetch_entries(pnode);
    /* Planar trees, the usual ones, get a copy of the scan with the
     * dimension fixed, whose inner loop the compiler unrolls. */
    loc = pnode->dim == 2 ? least_increase(pnode, MBR, 2) : least_increase(pnode, MBR, pnode->dim);
}

node_t* ChooseLeaf(node_t* pnode, range* MBR)
{
    while (pnode->level != 0) {
        int loc;
        NeedLeastArea(pnode, MBR, loc);
        node_t* next = (node_t*)pnode->child[loc];
        prefetch_node(next, pnode->level - 1, pnode->dim);
        pnode = next;
    }
    return pnode;
}

void AdjustTree(node_t* pnode)
{
    while (pnode->parent != NULL) {
        assert(is_in_parent_slot(pnode));
        node_t* parent = pnode->parent;
        if (!UpdateMRB(pnode, parent->MBRs[pnode->loc]))
            break;
        pnode = parent;
    }
}

/* Extends the rectangle r by added where added reaches strictly beyond it;
 * true when r changed. */
static bool extend_MBR(range* r, const range* added, int dim)
{
    bool changed = false;
    for (int j = 0; j < dim; j++) {
        if (added[j].min < r[j].min) {
            r[j].min = added[j].min;
            changed = true;
        }
        if (added[j].max > r[j].max) {
            r[j].max = added[j].max;
            changed = true;
        }
    }
    return changed;
}

/* AdjustTree after pnode gained the entry rectangle added (and nothing
 * else changed).  The covering rectangle is a minimum and maximum over the
 * entries, so each ancestor's entry changes exactly where added reaches
 * strictly beyond it, and to added's bounds: the same rectangles and the
 * same stop as recomputing every cover, without reading the other entries. */
static void adjust_tree_added(node_t* pnode, const range* added)
{
    while (pnode->parent != NULL) {
        assert(is_in_parent_slot(pnode));
        node_t* parent = pnode->parent;
        if (!extend_MBR(parent->MBRs[pnode->loc], added, pnode->dim))
            break;
        pnode = parent;
    }
}

node_t* CreateNewRoot(IRTree_t* tree, build_scratch_t* bs, node_t* node_1, node_t* node_2)
{
    node_t* root;
    CreateLevelNode(tree, root, node_1->level + 1);
    node_t* halves[2] = {node_1, node_2};
    for (int i = 0; i < 2; i++) {
        range* r = new_entry_MBR(tree, root, i);
        root->child[i] = halves[i];
        halves[i]->parent = root;
        halves[i]->loc = i;
        calc_MBR(halves[i], r);
    }
    root->num = 2;
    const_IF(bs, root);
    tree->inner_n++;
    root->seq = tree->node_seq_n++;
    return root;
}

/* Puts obj as the last entry of pnode, which has room, and widens the
 * covering rectangles above; the inverted files are left to the caller.
 * The position taken. */
static int place_entry(IRTree_t* tree, node_t* pnode, void* obj)
{
    assert(pnode->num >= 0 && pnode->num < M);
    assert(is_in_parent_slot(pnode));
    int k = pnode->num;
    if (pnode->level == 0) {
        pnode->MBRs[k] = ((obj_t*)obj)->MBR;
    } else {
        node_t* child = (node_t*)obj;
        range* r = new_entry_MBR(tree, pnode, k);
        calc_MBR(child, r);
        child->parent = pnode;
        child->loc = k;
    }
    pnode->child[k] = obj;
    pnode->num++;
    adjust_tree_added(pnode, pnode->MBRs[k]);
    return k;
}

/* Split path: the first half takes the old node's place, the second half is
 * inserted into the parent as a new entry, which may split the parent. */
static node_t* InsertSplit(IRTree_t* tree, build_scratch_t* bs, node_t* pnode, void* obj)
{
    node_t *node_1, *node_2;
    split_map_t map;
    prefetch_entry_counts(bs, pnode);
    split_entries(tree, pnode, obj, node_1, node_2, &map);
    split_IF(bs, pnode, obj, &map, node_1, node_2);
    ReleaseNode(tree, pnode, RELEASE_NODE_ONLY);
    pnode = node_1;
    node_2->seq = tree->node_seq_n++;
    assert(pnode->num + node_2->num == M + 1);
    if (pnode->level == 0)
        tree->leaf_n++;
    else
        tree->inner_n++;
    count_const_IF(bs, pnode);
    count_const_IF(bs, node_2);
    node_t* parent = pnode->parent;
    if (parent == NULL)
        return CreateNewRoot(tree, bs, pnode, node_2);
    parent->child[pnode->loc] = pnode;
    assert(is_in_parent_slot(pnode));
    AdjustTree(pnode);
    if (parent->num == M) {
        adjust_parent_IF(bs, parent, pnode->loc, node_2);
        return InsertSplit(tree, bs, parent, node_2);
    }
    split_parent_IF(bs, parent, pnode->loc, node_2, place_entry(tree, parent, node_2));
    return NULL;
}

node_t* InsertSub(IRTree_t* tree, build_scratch_t* bs, node_t* pnode, void* obj)
{
    if (pnode->num == M)
        return InsertSplit(tree, bs, pnode, obj);
    int k = place_entry(tree, pnode, obj);
    adjust_IF(bs, pnode, obj, k);
    return NULL;
}

/* Inserts obj, leaving the inverted files it touches in their hash tables. */
static void insert_object(IRTree_t* tree, build_scratch_t* bs, obj_t* obj)
{
    tree->change_n++; /* inverted files change below */
    if (obj->seq < 0)
        obj->seq = tree->obj_seq_n; /* an object of no dataset takes the next number */
    if (obj->seq >= tree->obj_seq_n)
        tree->obj_seq_n = obj->seq + 1;
    start_insert_IF(bs, obj);
    node_t* leaf = ChooseLeaf(tree->root, obj->MBR);
    node_t* root = InsertSub(tree, bs, leaf, obj);
    if (root != NULL) {
        tree->root = root;
        tree->height++;
    }
}

void Insert(IRTree_t* tree, obj_t* obj)
{
    build_scratch_t bs{};
    bs.tree = tree;
    insert_object(tree, &bs, obj);
    close_tree_IF(&bs, tree->root);
}

static void zero_tree(IRTree_t* tree)
{
    tree->dim = 0;
    tree->root = NULL;
    tree->height = 0;
    tree->obj_n = 0;
    tree->inner_n = 0;
    tree->leaf_n = 0;
    tree->obj_seq_n = 0;
    tree->node_seq_n = 0;
    tree->change_n = 0;
    tree->blocks = tree_blocks_t{NULL, NULL, NULL, NULL, NULL};
}

void ini_tree(mem_count_t* keys_mem, IRTree_t* tree, int dim)
{
    zero_tree(tree);
    tree->mem = mem_count_t{};
    tree->keys_mem = keys_mem;
    tree->dim = dim;
    CreateNode(tree, tree->root);
    tree->root->seq = tree->node_seq_n++;
    tree->leaf_n = 1;
}

void build_IRTree(mem_count_t* keys_mem, IRTree_t* tree, data_t* data)
{
    puts("initilizing tree");
    ini_tree(keys_mem, tree, data->dim);
    puts("inserting objects");
    build_scratch_t bs{};
    bs.tree = tree;
    pack_keywords(&bs, data->obj_v, data->obj_n);
    for (int i = 0; i < data->obj_n; i++) {
        insert_object(tree, &bs, &data->obj_v[i]);
        tree->obj_n++;
    }
    unpack_keywords(&bs);
    close_tree_IF(&bs, tree->root);
}

/* Releases every node below pnode, children first. */
static void release_subtree(IRTree_t* tree, node_t* pnode, int obj_tag)
{
    if (pnode->level > 0) {
        for (int i = 0; i < pnode->num; i++)
            release_subtree(tree, (node_t*)pnode->child[i], obj_tag);
    } else if (obj_tag == TREE_FREE_OBJECTS) {
        release_loaded_leaf(tree->keys_mem, pnode);
    }
    ReleaseNode(tree, pnode, RELEASE_NODE_AND_MBRS);
}

void release_IRTree(IRTree_t* tree, int obj_tag)
{
    if (tree->root != NULL)
        release_subtree(tree, tree->root, obj_tag);
    release_tree_blocks(&tree->blocks);
    zero_tree(tree);
}
