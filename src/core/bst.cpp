/*
 * Red-black search tree with parent links: depth stays logarithmic under any
 * insertion order.  An equal key goes after the earlier ones, so an in-order
 * walk lists equal keys in insertion order.  Only bst_release and bst_trim
 * free nodes (each counted as SIZE_BST_NODE in the tree's counter); insertion,
 * deletion, search and the walks change no counter.
 */
#include <cfloat>
#include <cstdlib>

#include "alloc.h"
#include "bst.h"

bst_t* bst_ini(mem_count_t* mem)
{
    bst_t* T = (bst_t*)alloc_zeroed(1, sizeof(bst_t));
    T->mem = mem;
    T->root = NULL;
    T->node_n = 0;
    T->min = 2147483647.0;
    T->max = -2147483647.0;
    T->next_rank = 0;
    mem_add(mem, SIZE_BST);
    return T;
}

/* Post-order (left subtree, right subtree, node) without recursion, so no
 * subtree handed in, whatever its shape, can exhaust the stack: descend to a
 * childless node, free it, unhook it from its parent. */
void bst_release_sub(mem_count_t* mem, bst_node_t* x)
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
            mem_sub(mem, SIZE_BST_NODE);
            cur = up;
        }
    }
}

void bst_release(bst_t* T)
{
    if (T == NULL)
        return;
    bst_release_sub(T->mem, T->root);
    mem_sub(T->mem, SIZE_BST);
    free(T);
}

static bool is_red(bst_node_t* x) { return x != NULL && x->red; }

/* Puts v where u hangs from u's parent (or at the root). */
static void replace_child(bst_t* T, bst_node_t* u, bst_node_t* v)
{
    if (u->p == NULL)
        T->root = v;
    else if (u == u->p->left)
        u->p->left = v;
    else
        u->p->right = v;
}

static void rotate_left(bst_t* T, bst_node_t* x)
{
    bst_node_t* y = x->right;
    x->right = y->left;
    if (y->left != NULL)
        y->left->p = x;
    y->p = x->p;
    replace_child(T, x, y);
    y->left = x;
    x->p = y;
}

static void rotate_right(bst_t* T, bst_node_t* x)
{
    bst_node_t* y = x->left;
    x->left = y->right;
    if (y->right != NULL)
        y->right->p = x;
    y->p = x->p;
    replace_child(T, x, y);
    y->right = x;
    x->p = y;
}

/* Restores "no red node has a red parent" after z was linked in red. */
static void insert_fixup(bst_t* T, bst_node_t* z)
{
    while (is_red(z->p)) {
        bst_node_t* g = z->p->p; /* a red parent is never the root */
        bool left_side = (z->p == g->left);
        bst_node_t* uncle = left_side ? g->right : g->left;
        if (is_red(uncle)) {
            z->p->red = 0;
            uncle->red = 0;
            g->red = 1;
            z = g;
            continue;
        }
        if (left_side && z == z->p->right) {
            z = z->p;
            rotate_left(T, z);
        } else if (!left_side && z == z->p->left) {
            z = z->p;
            rotate_right(T, z);
        }
        z->p->red = 0;
        g->red = 1;
        if (left_side)
            rotate_right(T, g);
        else
            rotate_left(T, g);
    }
    T->root->red = 0;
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
    z->left = z->right = NULL;
    z->red = 1;
    /* Newest of all: in the plain shape a fresh node is a leaf. */
    z->rank = T->next_rank++;
    if (y == NULL)
        T->root = z;
    else if (z->key < y->key)
        y->left = z;
    else
        y->right = z;
    insert_fixup(T, z);
    T->node_n++;
    if (z->key > T->max)
        T->max = z->key;
    if (z->key < T->min)
        T->min = z->key;
}

void bst_transplant(bst_t* T, bst_node_t* u, bst_node_t* v)
{
    replace_child(T, u, v);
    if (v != NULL)
        v->p = u->p;
}

static bst_node_t* predecessor(bst_node_t* x)
{
    if (x->left != NULL)
        return bst_get_max(x->left);
    bst_node_t* y = x->p;
    while (y != NULL && x == y->left) {
        x = y;
        y = y->p;
    }
    return y;
}

/* In the plain shape a node has a child on a side exactly when its in-order
 * neighbour there ranks above it; with both children its successor moves up
 * into its place and so takes over its rank. */
static void plain_shape_delete(bst_node_t* x)
{
    bst_node_t* pred = predecessor(x);
    bst_node_t* succ = bst_successor(x);
    if (pred != NULL && succ != NULL && pred->rank > x->rank && succ->rank > x->rank)
        succ->rank = x->rank;
}

/* Restores equal black heights after a black node left from above x (x may
 * be null, so its parent is passed along). */
static void delete_fixup(bst_t* T, bst_node_t* x, bst_node_t* xp)
{
    while (x != T->root && !is_red(x)) {
        bool left_side = (x == xp->left);
        bst_node_t* w = left_side ? xp->right : xp->left;
        if (is_red(w)) {
            w->red = 0;
            xp->red = 1;
            if (left_side)
                rotate_left(T, xp);
            else
                rotate_right(T, xp);
            w = left_side ? xp->right : xp->left;
        }
        bst_node_t* near = left_side ? w->left : w->right;
        bst_node_t* far = left_side ? w->right : w->left;
        if (!is_red(near) && !is_red(far)) {
            w->red = 1;
            x = xp;
            xp = x->p;
            continue;
        }
        if (!is_red(far)) {
            near->red = 0;
            w->red = 1;
            if (left_side)
                rotate_right(T, w);
            else
                rotate_left(T, w);
            w = left_side ? xp->right : xp->left;
            far = left_side ? w->right : w->left;
        }
        w->red = xp->red;
        xp->red = 0;
        far->red = 0;
        if (left_side)
            rotate_left(T, xp);
        else
            rotate_right(T, xp);
        x = T->root;
    }
    if (x != NULL)
        x->red = 0;
}

/* Unlinks x itself (callers hold node pointers), moving its successor into
 * its place when it has two children. */
static void unlink_node(bst_t* T, bst_node_t* x)
{
    bst_node_t* child;
    bst_node_t* child_p;
    int removed_red = x->red;
    if (x->left == NULL || x->right == NULL) {
        child = (x->left != NULL) ? x->left : x->right;
        child_p = x->p;
        bst_transplant(T, x, child);
    } else {
        bst_node_t* y = bst_get_min(x->right);
        removed_red = y->red;
        child = y->right;
        if (y->p == x) {
            child_p = y;
        } else {
            child_p = y->p;
            bst_transplant(T, y, y->right);
            y->right = x->right;
            y->right->p = y;
        }
        bst_transplant(T, x, y);
        y->left = x->left;
        y->left->p = y;
        y->red = x->red;
    }
    if (!removed_red)
        delete_fixup(T, child, child_p);
}

void bst_delete(bst_t* T, bst_node_t* x)
{
    plain_shape_delete(x);
    unlink_node(T, x);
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
    /* Rotations may put equal keys on either side, so the descent goes on
     * to the first equal key in order: the earliest inserted of its kind. */
    bst_node_t* found = NULL;
    bst_node_t* x = bst_v->root;
    while (x != NULL) {
        if (key < x->key) {
            x = x->left;
        } else if (key > x->key) {
            x = x->right;
        } else {
            found = x;
            x = x->left;
        }
    }
    return found;
}

void bst_trim(bst_t* bst_v, double u_bound)
{
    for (;;) {
        bst_node_t* x = bst_get_max(bst_v->root);
        if (x == NULL || x->key < u_bound)
            return;
        bst_delete(bst_v, x);
        free(x);
        mem_sub(bst_v->mem, SIZE_BST_NODE);
    }
}

/* The median of nodes[lo..hi] over its halves' subtrees, ranked in the order
 * median-first insertion would rank them.  Every path below a midpoint split
 * ends at depth floor(log2(n)) or one deeper, so colouring red exactly the
 * nodes at the deepest level of an incomplete tree keeps black heights equal. */
static bst_node_t* link_range(bst_t* T, bst_node_t* nodes, int lo, int hi, bst_node_t* parent, int depth,
                              int red_depth)
{
    if (lo > hi)
        return NULL;
    int mid = lo + (hi - lo) / 2;
    bst_node_t* x = &nodes[mid];
    x->p = parent;
    x->rank = T->next_rank++;
    x->red = (depth == red_depth);
    x->left = link_range(T, nodes, lo, mid - 1, x, depth + 1, red_depth);
    x->right = link_range(T, nodes, mid + 1, hi, x, depth + 1, red_depth);
    return x;
}

void bst_link_sorted(bst_t* T, bst_node_t* nodes, int n)
{
    if (n == 0)
        return;
    int full_depth = 0; /* depth of the deepest level: floor(log2(n)) */
    while ((2L << full_depth) <= n)
        full_depth++;
    bool complete = ((long)n + 1 == (2L << full_depth));
    T->root = link_range(T, nodes, 0, n - 1, NULL, 0, complete ? -1 : full_depth);
    T->node_n = n;
    if (nodes[0].key < T->min)
        T->min = nodes[0].key;
    if (nodes[n - 1].key > T->max)
        T->max = nodes[n - 1].key;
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

bst_node_t* bst_plain_root(bst_t* T)
{
    bst_node_t* best = NULL;
    for (bst_node_t* x = bst_get_min(T->root); x != NULL; x = bst_successor(x))
        if (best == NULL || x->rank < best->rank)
            best = x;
    return best;
}

/* The plain shape is the tree whose in-order is the nodes' order and whose
 * ranks grow downwards.  Scanning in order with a stack of ranks rising to
 * the top, a node leaves the stack once a node of lower rank follows it, and
 * by then its subtrees have left: the leaving order is the post-order. */
void bst_plain_post_order(bst_t* T, std::vector<bst_node_t*>& out)
{
    std::vector<bst_node_t*> stack;
    out.clear();
    for (bst_node_t* x = bst_get_min(T->root); x != NULL; x = bst_successor(x)) {
        while (!stack.empty() && stack.back()->rank > x->rank) {
            out.push_back(stack.back());
            stack.pop_back();
        }
        stack.push_back(x);
    }
    while (!stack.empty()) {
        out.push_back(stack.back());
        stack.pop_back();
    }
}
