/*
 * Node inverted files: per node a search tree from keyword to the word of
 * entry positions that lead to the keyword.  After every insertion a node has
 * an entry for exactly the keywords of its subtree, each word holding exactly
 * the positions leading to it.  Entries are counted in the tree counters;
 * temporary keyword lists are counted by add_keyword_entry as usual.
 */
#include <cstdlib>

#include "bit_operator.h"
#include "data_utility.h"
#include "irtree.h"
#include "records.h"

int add_IF_entry(bst_t* bst_v, double key, int loc)
{
    bst_node_t* x = bst_search(bst_v, key);
    if (x != NULL) {
        insert_k_bit(x->p_list, loc);
        return 0;
    }
    x = (bst_node_t*)calloc(1, sizeof(bst_node_t));
    tree_mem_add(SIZE_BST_NODE);
    x->key = key;
    insert_k_bit(x->p_list, loc);
    bst_insert(bst_v, x);
    return 1;
}

k_node_t* collect_keywords_list(k_node_t* k_head)
{
    k_node_t* head = (k_node_t*)calloc(1, sizeof(k_node_t));
    k_node_t* tail = head;
    for (k_node_t* k = k_head->next; k != NULL; k = k->next)
        add_keyword_entry(tail, k->key);
    return head;
}

k_node_t* collect_keywords_bst(bst_t* bst_v)
{
    k_node_t* head = (k_node_t*)calloc(1, sizeof(k_node_t));
    k_node_t* tail = head;
    bst_node_t* x = bst_v->root;
    int tag = 0;
    if (x == NULL)
        return head;
    while (get_next_in_order(x, tag)) {
        add_keyword_entry(tail, x->key);
        if (!in_order_sub(x, tag))
            break;
    }
    return head;
}

/* Keywords of entry loc of c_node: the object's list in a leaf, the child's
 * inverted file in an inner node. */
static k_node_t* collect_entry_keywords(node_t* c_node, void* obj)
{
    if (c_node->level == 0)
        return collect_keywords_list(((obj_t*)obj)->k_head);
    return collect_keywords_bst(((node_t*)obj)->bst_v);
}

void const_IF(node_t* node_v)
{
    for (int loc = 0; loc < node_v->num; loc++) {
        k_node_t* list = collect_entry_keywords(node_v, node_v->child[loc]);
        for (k_node_t* k = list->next; k != NULL; k = k->next)
            add_IF_entry(node_v->bst_v, k->key, loc);
        release_k_list(list);
    }
}

void adjust_IF(node_t* c_node, void* obj, int loc)
{
    k_node_t* list = collect_entry_keywords(c_node, obj);
    for (;;) {
        k_node_t* prev = list;
        while (prev->next != NULL) {
            k_node_t* k = prev->next;
            if (add_IF_entry(c_node->bst_v, k->key, loc) == 0) {
                /* Present already: every ancestor leads to it as well. */
                prev->next = k->next;
                free(k);
            } else {
                prev = k;
            }
        }
        if (list->next == NULL || c_node->parent == NULL)
            break;
        loc = c_node->loc;
        c_node = c_node->parent;
    }
    release_k_list(list);
}

void delete_IF_loc(bst_t* bst_v, int loc)
{
    bst_node_t* x = bst_v->root;
    int tag = 0;
    if (x == NULL)
        return;
    while (get_next_in_order(x, tag)) {
        delete_k_bit(x->p_list, loc);
        if (!in_order_sub(x, tag))
            break;
    }
}

void adjust_parent_IF(node_t* p_node, int loc)
{
    delete_IF_loc(p_node->bst_v, loc);
    adjust_IF(p_node, p_node->child[loc], loc);
}

void release_IF_sub(bst_node_t* x)
{
    if (x == NULL)
        return;
    release_IF_sub(x->left);
    release_IF_sub(x->right);
    release_obj_set(x->p_list_obj);
    free(x);
    mem_sub(SIZE_BST_NODE);
}

void release_IF(bst_t* t)
{
    if (t == NULL)
        return;
    if (t->root != NULL)
        release_IF_sub(t->root);
    free(t);
    mem_sub(SIZE_BST);
}
