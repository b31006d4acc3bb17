/*
 * Releasing a loaded leaf's objects: the counted keyword nodes given back
 * one by one.  Their memory is in the tree's blocks, or in the dataset that
 * adopted them, and goes back with those.
 */
#include "alloc.h"
#include "irtree.h"
#include "loaded_leaf.h"

void release_loaded_leaf(mem_count_t* keys_mem, node_t* leaf)
{
    if (leaf->num == 0)
        return;
    for (int i = 0; i < leaf->num; i++)
        for (k_node_t* k = ((obj_t*)leaf->child[i])->k_head->next; k != NULL; k = k->next)
            mem_sub(keys_mem, SIZE_K_NODE);
}
