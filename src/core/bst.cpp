/*
 * Unbalanced binary search tree with parent links.  Equal keys go right, so
 * an in-order walk lists equal keys in insertion order.  Only bst_release and
 * bst_trim free nodes (each counted as SIZE_BST_NODE in stat_v.memory_v);
 * insertion, deletion, search and the walks change no counter.
 */
#include <cfloat>
#include <cstdlib>

#include "bst.h"

bst_t* bst_ini()
{
    bst_t* T = (bst_t*)malloc(sizeof(bst_t));
    T->root = NULL;
    T->node_n = 0;
    T->min = 2147483647.0;
    T->max = -2147483647.0;
    mem_add(SIZE_BST);
    return T;
}

/* Post-order (left subtree, right subtree, node) without recursion, so a
 * tree degenerated into a long chain by sorted insertions cannot exhaust the
 * stack: descend to a childless node, free it, unhook it from its parent. */
void bst_release_sub(bst_node_t* x)
{
    bst_node_t* cur = x;
    while (cur != NULL) {
        if (cur->left != NULL) {
            cur = cur->left;
        } else if (cur->right != NULL) {
            cur = cur->right;
        } else {
            bst_node_t* up = (cur == x) ? NULL : cur->p;
            if (up != NULL && up->left == cur)
                up->left = NULL;
            else if (up != NULL)
                up->right = NULL;
            free(cur);
            mem_sub(SIZE_BST_NODE);
            cur = up;
        }
    }
}

void bst_release(bst_t* T)
{
    if (T == NULL)
        return;
    bst_release_sub(T->root);
    free(T);
    mem_sub(SIZE_BST);
}

void bst_insert(bst_t* T, bst_node_t* z)
{
    bst_node_t* y = NULL;
    bst_node_t* x = T->root;
    while (x != NULL) {
        y = x;
        /* Strict comparison: an equal key goes right, after the earlier ones. */
        x = (z->key < x->key) ? x->left : x->right;
    }
    z->p = y;
    if (y == NULL)
        T->root = z;
    else if (z->key < y->key)
        y->left = z;
    else
        y->right = z;
    T->node_n++;
    if (z->key > T->max)
        T->max = z->key;
    if (z->key < T->min)
        T->min = z->key;
}

void bst_transplant(bst_t* T, bst_node_t* u, bst_node_t* v)
{
    if (u->p == NULL)
        T->root = v;
    else if (u == u->p->left)
        u->p->left = v;
    else
        u->p->right = v;
    if (v != NULL)
        v->p = u->p;
}

void bst_delete(bst_t* T, bst_node_t* x)
{
    if (x->left == NULL) {
        bst_transplant(T, x, x->right);
    } else if (x->right == NULL) {
        bst_transplant(T, x, x->left);
    } else {
        bst_node_t* y = bst_get_min(x->right);
        if (y->p != x) {
            bst_transplant(T, y, y->right);
            y->right = x->right;
            y->right->p = y;
        }
        bst_transplant(T, x, y);
        y->left = x->left;
        y->left->p = y;
    }
    T->node_n--;
    if (T->node_n == 0) {
        T->max = -DBL_MAX;
        T->min = DBL_MAX;
        return;
    }
    if (x->key == T->max)
        T->max = bst_get_max(T->root)->key;
    if (x->key == T->min)
        T->min = bst_get_min(T->root)->key;
}

bst_node_t* bst_get_min(bst_node_t* x)
{
    if (x == NULL)
        return NULL;
    while (x->left != NULL)
        x = x->left;
    return x;
}

bst_node_t* bst_get_max(bst_node_t* x)
{
    if (x == NULL)
        return NULL;
    while (x->right != NULL)
        x = x->right;
    return x;
}

bst_node_t* bst_successor(bst_node_t* x)
{
    if (x->right != NULL)
        return bst_get_min(x->right);
    bst_node_t* y = x->p;
    while (y != NULL && x == y->right) {
        x = y;
        y = y->p;
    }
    return y;
}

bst_node_t* bst_search(bst_t* bst_v, double key)
{
    bst_node_t* x = bst_v->root;
    /* The first equal key on the path is the earliest inserted of its kind. */
    while (x != NULL && x->key != key)
        x = (key < x->key) ? x->left : x->right;
    return x;
}

void bst_trim(bst_t* bst_v, double u_bound)
{
    for (;;) {
        bst_node_t* x = bst_get_max(bst_v->root);
        if (x == NULL || x->key < u_bound)
            return;
        bst_delete(bst_v, x);
        free(x);
        mem_sub(SIZE_BST_NODE);
    }
}

/* Moves the cursor up one step, noting from which side it came. */
static void climb(bst_node_t*& x, int& tag)
{
    tag = (x == x->p->left) ? -1 : 1;
    x = x->p;
}

bool get_next_in_order(bst_node_t*& x, int& tag)
{
    for (;;) {
        if (tag == 0) {
            x = bst_get_min(x);
            return x != NULL;
        }
        if (tag == -1)
            return true;
        if (x->p == NULL)
            return false;
        climb(x, tag);
    }
}

bool in_order_sub(bst_node_t*& x, int& tag)
{
    if (x->right != NULL) {
        x = x->right;
        tag = 0;
        return true;
    }
    if (x->p == NULL)
        return false;
    climb(x, tag);
    return true;
}
