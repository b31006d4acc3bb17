/*
 * Releasing a loaded leaf's objects: the counted keyword nodes given back
 * one by one, then the two blocks freed, unless the objects were adopted
 * from a dataset, which frees them.
 */
#include "alloc.h"
#include "irtree.h"
#include "loaded_leaf.h"
#include "tree_blocks.h"

void release_loaded_leaf(mem_count_t* keys_mem, node_t* leaf)
{
    if (leaf->num == 0)
        return;
    for (int i = 0; i < leaf->num; i++)
        for (k_node_t* k = ((obj_t*)leaf->child[i])->k_head->next; k != NULL; k = k->next)
            mem_sub(keys_mem, SIZE_K_NODE);
    if (leaf->objs_adopted)
        return;
    tree_block_free(leaf->child[0]); /* the block of objects and keyword nodes */
    tree_block_free(leaf->MBRs[0]);  /* the block of rectangles */
}
