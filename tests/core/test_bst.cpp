/* Search tree: order with duplicates, deletion, trimming and the stackless
 * walk, each over random trees against a stably sorted reference; random
 * operation sequences against a plain unbalanced tree (order, search, plain
 * shape, counters, depth); the header sentinels and the counted memory. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

#include "bst.h"
#include "test_tree.h"

namespace {

// Zeroed memory gives null links and an uncounted node. It comes from calloc because the tree
// frees the nodes it still holds when trimmed or released, while a node taken out by bst_delete is
// left for the test to free.
bst_node_t* new_node(double key)
{
    bst_node_t* x = (bst_node_t*)calloc(1, sizeof(bst_node_t));
    x->key = key;
    return x;
}

// The position of the walk lives entirely in x and tag, which must start as the root and 0.
// get_next_in_order moves x to the next node to visit, and in_order_sub tells whether anything is
// left after it.
std::vector<bst_node_t*> walk(bst_t* T)
{
    std::vector<bst_node_t*> seen;
    bst_node_t* x = T->root;
    int tag = 0;
    while (get_next_in_order(x, tag)) {
        seen.push_back(x);
        if (!in_order_sub(x, tag))
            break;
    }
    return seen;
}

std::vector<bst_node_t*> successor_chain(bst_t* T)
{
    std::vector<bst_node_t*> seen;
    // On an empty tree bst_get_min returns null, so the chain is simply empty.
    for (bst_node_t* x = bst_get_min(T->root); x != NULL; x = bst_successor(x))
        seen.push_back(x);
    return seen;
}

/* Order, parent links and red-black colouring below x; returns the black
 * height, counting the nodes into n. */
int check_subtree(bst_node_t* x, bst_node_t* parent, int& n)
{
    // An empty subtree counts as black height 1, so a lone black node returns 2 and a lone red one
    // returns 1.
    if (x == NULL)
        return 1;
    n++;
    EXPECT_EQ(x->p, parent);
    // Equality is accepted on both sides, because a rotation can turn a node into the left child
    // of one with an equal key.
    if (x->left) {
        EXPECT_LE(bst_get_max(x->left)->key, x->key);
    }
    if (x->right) {
        EXPECT_GE(bst_get_min(x->right)->key, x->key);
    }
    if (x->red) {
        EXPECT_FALSE(x->left && x->left->red) << "red node with a red child";
        EXPECT_FALSE(x->right && x->right->red) << "red node with a red child";
    }
    int hl = check_subtree(x->left, x, n);
    int hr = check_subtree(x->right, x, n);
    EXPECT_EQ(hl, hr) << "unequal black heights below key " << x->key;
    // The left height stands for both. If they differ, the failure has already been reported at
    // this node, and the check can still go on above it.
    return hl + (x->red ? 0 : 1);
}

/* Whole-tree check: the above, a black root, node count and min/max header. */
void expect_tree_invariants(bst_t* T)
{
    int n = 0;
    check_subtree(T->root, NULL, n);
    EXPECT_EQ(n, T->node_n);
    // An empty tree has no single expected header: a new one holds plus and minus 2147483647, an
    // emptied one plus and minus DBL_MAX.
    if (T->node_n > 0) {
        EXPECT_FALSE(T->root->red);
        EXPECT_EQ(T->min, bst_get_min(T->root)->key);
        EXPECT_EQ(T->max, bst_get_max(T->root)->key);
    }
}

int depth(bst_node_t* x)
{
    if (x == NULL)
        return 0;
    return 1 + std::max(depth(x->left), depth(x->right));
}

/* Reference: nodes in insertion order, stably sorted by key. */
std::vector<bst_node_t*> sorted_reference(std::vector<bst_node_t*> nodes)
{
    // Stability is the point: equal keys stay in the order of the input vector, which is the order
    // the tree must show.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const bst_node_t* a, const bst_node_t* b) { return a->key < b->key; });
    return nodes;
}

/* The tree without rebalancing, as it was built before: insertion at a leaf
 * (equal keys right), deletion by moving the successor up, search stopping
 * at the first equal key on the path, trimming from the max.  Its nodes name
 * the tested tree's nodes, so every answer can be compared node for node. */
struct plain_node {
    bst_node_t* twin;   /* the tested tree's node */
    plain_node* p;      /* parent */
    plain_node* left;   /* keys strictly less */
    plain_node* right;  /* keys greater or equal */
};

struct plain_tree {
    plain_node* root = NULL;
    std::vector<plain_node*> all; /* owned, for release */

    // Only allocates; insert does the linking. A removed node stays in the list, so it can be
    // inserted again later and is still freed exactly once by the destructor.
    plain_node* make(bst_node_t* twin)
    {
        all.push_back(new plain_node{twin, NULL, NULL, NULL});
        return all.back();
    }
    ~plain_tree()
    {
        for (plain_node* x : all)
            delete x;
    }
    static double key(plain_node* x) { return x->twin->key; }
    // Walks down to the empty place where z belongs, y trailing one step behind as the future
    // parent. An equal key goes right, so z ends up after all its equals in order.
    void insert(plain_node* z)
    {
        plain_node* y = NULL;
        for (plain_node* x = root; x != NULL; x = key(z) < key(x) ? x->left : x->right)
            y = x;
        z->p = y;
        // A node put back after a removal still carries its old links, so they are cleared here.
        z->left = z->right = NULL;
        if (y == NULL)
            root = z;
        else if (key(z) < key(y))
            y->left = z;
        else
            y->right = z;
    }
    // Puts v, which may be null, in the place of u as seen from u's parent. The children of both
    // nodes are left alone; remove has to attach them itself.
    void transplant(plain_node* u, plain_node* v)
    {
        if (u->p == NULL)
            root = v;
        else if (u == u->p->left)
            u->p->left = v;
        else
            u->p->right = v;
        if (v != NULL)
            v->p = u->p;
    }
    static plain_node* min_of(plain_node* x)
    {
        while (x->left != NULL)
            x = x->left;
        return x;
    }
    // With at most one child, that child moves up. With two, the smallest node y of the right
    // subtree replaces x, which keeps the in-order sequence of the others.
    void remove(plain_node* x)
    {
        if (x->left == NULL) {
            transplant(x, x->right);
        } else if (x->right == NULL) {
            transplant(x, x->left);
        } else {
            plain_node* y = min_of(x->right);
            // When y lies deeper, it must first leave its place and take over x's right subtree.
            // With keys 4, 2, 9, 6, 5, 8 and root 4 removed, y is 5: it is unhooked from 6, gets 9
            // as right child, then 2 as left child. If y is x's own right child, it already has
            // the correct right subtree.
            if (y->p != x) {
                transplant(y, y->right);
                y->right = x->right;
                y->right->p = y;
            }
            transplant(x, y);
            y->left = x->left;
            y->left->p = y;
        }
    }
    // Left subtrees hold strictly smaller keys, so any further equals lie to the right of the
    // first one met. The result is thus the first of its equals in order.
    plain_node* search(double k)
    {
        plain_node* x = root;
        while (x != NULL && key(x) != k)
            x = k < key(x) ? x->left : x->right;
        return x;
    }
    // The rightmost node is the last in order, or null for an empty tree. Removing it repeatedly
    // is how the trim is reproduced on this tree.
    plain_node* max_node()
    {
        plain_node* x = root;
        while (x != NULL && x->right != NULL)
            x = x->right;
        return x;
    }
    void in_order(plain_node* x, std::vector<bst_node_t*>& out)
    {
        if (x == NULL)
            return;
        in_order(x->left, out);
        out.push_back(x->twin);
        in_order(x->right, out);
    }
    // Recursion follows the unbalanced shape, so ascending keys cost one level per node. That
    // stays small here, since a round makes fewer than 400 nodes.
    void post_order(plain_node* x, std::vector<bst_node_t*>& out)
    {
        if (x == NULL)
            return;
        post_order(x->left, out);
        post_order(x->right, out);
        out.push_back(x->twin);
    }
};

struct BstTest : ::testing::Test {
    void SetUp() override { reset_test_counters(); }
};

}  // namespace

TEST_F(BstTest, NewTreeAndEmptyOperations)
{
    bst_t* T = bst_ini(&test_mem);
    EXPECT_EQ(T->root, nullptr);
    EXPECT_EQ(T->node_n, 0);
    EXPECT_EQ(T->min, 2147483647.0);
    EXPECT_EQ(T->max, -2147483647.0);
    EXPECT_EQ(bst_search(T, 1.0), nullptr);
    EXPECT_EQ(bst_get_min(T->root), nullptr);
    EXPECT_EQ(bst_get_max(T->root), nullptr);
    EXPECT_TRUE(walk(T).empty());
    // Trimming and releasing must cope with having nothing to do: an empty tree here, a null tree
    // at the end.
    bst_trim(T, 0);
    EXPECT_EQ(T->node_n, 0);
    bst_release(T);
    bst_release(NULL);
}

TEST_F(BstTest, DuplicatesKeepInsertionOrder)
{
    bst_t* T = bst_ini(&test_mem);
    bst_node_t* a = new_node(5);
    bst_node_t* b = new_node(3);
    bst_node_t* c = new_node(5);
    bst_insert(T, a);
    bst_insert(T, b);
    bst_insert(T, c);
    EXPECT_EQ(T->node_n, 3);
    EXPECT_EQ(T->min, 3);
    EXPECT_EQ(T->max, 5);
    // The second 5 comes after the first although 3 was inserted between them.
    EXPECT_EQ(walk(T), (std::vector<bst_node_t*>{b, a, c}));
    EXPECT_EQ(bst_search(T, 5), a) << "the earliest inserted of equal keys";
    EXPECT_EQ(bst_successor(c), nullptr) << "the last node has no successor";
    bst_release(T);
}

TEST_F(BstTest, DeletionUpdatesHeader)
{
    // del is an index into keys, not a key. In the second case it picks the first 2, so the other
    // 2 at index 3 keeps the minimum at 2.
    struct { std::vector<double> keys; int del; double min, max; const char* why; } cases[] = {
        {{4, 2, 9, 7}, 2, 2, 7, "deleting the max takes the greatest remaining key"},
        {{4, 2, 9, 2}, 1, 2, 9, "deleting a min that has a twin keeps min"},
        {{4, 2, 9, 3}, 1, 3, 9, "deleting the only min takes the next key"},
        {{4, 2, 9, 6, 5, 8}, 0, 2, 9, "root with two children, successor deep in the right subtree"},
        {{4, 2, 6, 5, 7}, 0, 2, 7, "root with two children, successor is the right child"},
    };
    for (auto& c : cases) {
        bst_t* T = bst_ini(&test_mem);
        std::vector<bst_node_t*> nodes;
        for (size_t i = 0; i < c.keys.size(); i++) {
            nodes.push_back(new_node(c.keys[i]));
            bst_insert(T, nodes.back());
        }
        bst_node_t* gone = nodes[c.del];
        bst_delete(T, gone);
        nodes.erase(nodes.begin() + c.del);
        EXPECT_EQ(T->node_n, (int)nodes.size()) << c.why;
        EXPECT_EQ(T->min, c.min) << c.why;
        EXPECT_EQ(T->max, c.max) << c.why;
        EXPECT_EQ(walk(T), sorted_reference(nodes)) << c.why;
        expect_tree_invariants(T);
        // bst_delete only unlinks, so the node is freed here; bst_release handles the rest.
        free(gone);
        bst_release(T);
    }
}

TEST_F(BstTest, DeletingTheOnlyNodeSetsDoubleSentinels)
{
    bst_t* T = bst_ini(&test_mem);
    bst_node_t* x = new_node(1);
    bst_insert(T, x);
    bst_delete(T, x);
    EXPECT_EQ(T->node_n, 0);
    EXPECT_EQ(T->root, nullptr);
    EXPECT_EQ(T->min, DBL_MAX);
    EXPECT_EQ(T->max, -DBL_MAX);
    free(x);
    bst_release(T);
}

TEST_F(BstTest, RandomTreesAgainstSortedReference)
{
    srand(11);
    for (int round = 0; round < 60; round++) {
        bst_t* T = bst_ini(&test_mem);
        std::vector<bst_node_t*> nodes;
        // n may be 0, which also runs the checks on an empty tree.
        int n = rand() % 60;
        for (int i = 0; i < n; i++) {
            nodes.push_back(new_node((double)(rand() % 15))); /* many duplicates */
            bst_insert(T, nodes.back());
        }
        expect_tree_invariants(T);
        std::vector<bst_node_t*> want = sorted_reference(nodes);
        ASSERT_EQ(walk(T), want);
        ASSERT_EQ(successor_chain(T), want);
        for (bst_node_t* x : nodes) {
            // Only the key is compared here, as several nodes may share it; which of them is
            // returned is checked against the plain tree further down.
            bst_node_t* s = bst_search(T, x->key);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->key, x->key);
        }
        // Keys are whole numbers from 0 to 14, so 100 lies beyond the maximum and 2.5 falls
        // between two possible keys.
        EXPECT_EQ(bst_search(T, 100), nullptr);
        EXPECT_EQ(bst_search(T, 2.5), nullptr);

        /* Delete about half in random order; the rest keep their order. */
        while (nodes.size() > (size_t)n / 2) {
            size_t i = (size_t)rand() % nodes.size();
            bst_node_t* x = nodes[i];
            bst_delete(T, x);
            free(x);
            nodes.erase(nodes.begin() + i);
            // Checked after each single deletion, so a broken colour or link shows up at the step
            // that caused it.
            expect_tree_invariants(T);
            ASSERT_EQ(walk(T), sorted_reference(nodes));
        }

        /* Trim at a random bound: exactly the keys below it remain. */
        double bound = (double)(rand() % 17);
        std::vector<bst_node_t*> kept;
        // The bound ranges from 0 to 16: 0 removes everything, 15 and 16 remove nothing.
        for (bst_node_t* x : nodes)
            if (x->key < bound)
                kept.push_back(x);
        // These nodes were not added to the counter, so its absolute value means nothing here;
        // only the drop of 88 per freed node is compared.
        float mem = test_mem.v;
        bst_trim(T, bound);
        EXPECT_FLOAT_EQ(mem - test_mem.v, 88.0f * (nodes.size() - kept.size()));
        expect_tree_invariants(T);
        ASSERT_EQ(walk(T), sorted_reference(kept));
        bst_release(T);
    }
}

TEST_F(BstTest, WalkMayChangePayloads)
{
    bst_t* T = bst_ini(&test_mem);
    double keys[] = {6, 2, 8, 1, 4, 7, 9, 3, 5};
    for (int i = 0; i < 9; i++) {
        bst_node_t* x = new_node(keys[i]);
        // All bits are set first and cleared during the walk, so a walk that depended on this
        // field would go astray.
        x->p_list = 0xFFFFFFFFu;
        bst_insert(T, x);
    }
    bst_node_t* x = T->root;
    int tag = 0;
    // Below the smallest key, 1. The keys are distinct, so each visit must be strictly greater
    // than the one before.
    double last = 0;
    while (get_next_in_order(x, tag)) {
        EXPECT_GT(x->key, last);
        last = x->key;
        x->p_list = 0;
        if (!in_order_sub(x, tag))
            break;
    }
    EXPECT_EQ(last, 9);
    for (bst_node_t* y : walk(T))
        EXPECT_EQ(y->p_list, 0u);
    bst_release(T);
}

TEST_F(BstTest, CountedMemory)
{
    /* Nodes are counted by whoever allocates them; here the test adds them. */
    bst_t* T = bst_ini(&test_mem);
    EXPECT_FLOAT_EQ(test_mem.v, 32);
    EXPECT_FLOAT_EQ(test_mem.peak, 32);
    for (int i = 0; i < 5; i++) {
        bst_insert(T, new_node(i));
        mem_add(&test_mem, SIZE_BST_NODE);
    }
    EXPECT_FLOAT_EQ(test_mem.v, 32 + 5 * 88) << "insert changes no counter";
    bst_trim(T, 3); /* frees keys 3 and 4 */
    // Two nodes of 88 are gone, from 472 down to 296, while the peak checked at the end stays at
    // 472.
    EXPECT_FLOAT_EQ(test_mem.v, 32 + 3 * 88);
    bst_trim(T, 10);
    EXPECT_EQ(T->node_n, 3) << "a bound above max changes nothing";
    EXPECT_FLOAT_EQ(test_mem.v, 32 + 3 * 88);
    bst_release(T);
    EXPECT_FLOAT_EQ(test_mem.v, 0);
    EXPECT_FLOAT_EQ(test_mem.peak, 32 + 5 * 88);
}

TEST_F(BstTest, ReleasingADeepChainNeedsNoStack)
{
    /* A chain as sorted insertions leave it, linked directly to keep the test fast. */
    const int n = 1000000;
    // A release that recursed once per node would need a million nested calls on this chain.
    bst_t* T = bst_ini(&test_mem);
    bst_node_t* last = NULL;
    for (int i = 0; i < n; i++) {
        bst_node_t* x = new_node(i);
        x->p = last;
        if (last != NULL)
            last->right = x;
        else
            T->root = x;
        last = x;
    }
    // The nodes bypass bst_insert, so the node count and the memory counter are set by hand to
    // what the release will take away.
    T->node_n = n;
    mem_add(&test_mem, n * SIZE_BST_NODE);
    bst_release(T);
    // Comparing with 0 leaves practically no tolerance. The total of 88,000,032 and the steps of
    // 88 are multiples of 8, so even single precision counts down without rounding.
    EXPECT_FLOAT_EQ(test_mem.v, 0);
}

TEST_F(BstTest, ReleasingASubtreeLeavesTheRestIntact)
{
    bst_t* T = bst_ini(&test_mem);
    // This order makes 20 the left child of the root with 10, 30, 25 and 35 below it, which the
    // cut further down depends on.
    double keys[] = {50, 20, 80, 10, 30, 25, 35, 90};
    std::vector<bst_node_t*> nodes;
    for (int i = 0; i < 8; i++) {
        nodes.push_back(new_node(keys[i]));
        bst_insert(T, nodes.back());
        mem_add(&test_mem, SIZE_BST_NODE);
    }
    bst_node_t* sub = nodes[1]; /* 20 with 10, 30, 25, 35 below it */
    float before = test_mem.v;
    // Cut off before the release, otherwise the walk and the final release would reach freed
    // nodes.
    T->root->left = NULL;
    bst_release_sub(&test_mem, sub);
    EXPECT_FLOAT_EQ(before - test_mem.v, 5 * 88);
    // bst_release_sub is given the counters and the subtree but not the tree, so the count is
    // corrected here: 50, 80 and 90 remain.
    T->node_n = 3;
    EXPECT_EQ(walk(T), (std::vector<bst_node_t*>{nodes[0], nodes[2], nodes[7]}));
    bst_release(T);
    EXPECT_FLOAT_EQ(test_mem.v, 0);
}

/* Random operation sequences on both trees: insertions in the given key
 * order, deletions of random nodes, deletions put back newest first (as the
 * cover search and the greedy queue do), searches and trims.  After every
 * step the in-order sequence, the plain shape, the header and the counters
 * agree, and the depth stays within the red-black bound. */
TEST_F(BstTest, RandomOperationsMatchThePlainTree)
{
    // Each function maps the running number of a new node to its key; the first two would make the
    // plain tree a single chain. All keys are whole numbers, which the search for k + 0.5 below
    // relies on.
    struct { const char* why; double (*key)(int i); } orders[] = {
        {"ascending", [](int i) { return (double)i; }},
        {"descending", [](int i) { return (double)-i; }},
        {"random", [](int) { return (double)(rand() % 1000); }},
        {"many equal keys", [](int) { return (double)(rand() % 4); }},
        {"ascending runs of equal keys", [](int i) { return (double)(i / 7); }},
    };
    srand(5);
    for (auto& order : orders) {
        SCOPED_TRACE(order.why);
        for (int round = 0; round < 12; round++) {
            reset_test_counters();
            bst_t* T = bst_ini(&test_mem);
            plain_tree P;
            std::vector<plain_node*> live;
            std::vector<plain_node*> taken; /* deleted, to be put back newest first */
            int next = 0;
            int counted = 0, peak = 0; /* nodes counted in memory_v, and their most */
            int steps = 100 + rand() % 300;
            for (int step = 0; step < steps; step++) {
                // Of ten values, five insert, two delete, one puts deleted nodes back, one
                // searches and one trims.
                int op = rand() % 10;
                // An empty tree forces an insertion, so the branches below can take a remainder by
                // live.size() without dividing by zero.
                if (op < 5 || live.empty()) {
                    // next advances only for new nodes, so ascending keys keep ascending after
                    // deletions and trims.
                    plain_node* z = P.make(new_node(order.key(next)));
                    next++;
                    mem_add(&test_mem, SIZE_BST_NODE);
                    counted++;
                    peak = std::max(peak, counted);
                    bst_insert(T, z->twin);
                    P.insert(z);
                    live.push_back(z);
                } else if (op < 7) {
                    size_t i = (size_t)rand() % live.size();
                    plain_node* x = live[i];
                    bst_delete(T, x->twin);
                    P.remove(x);
                    live.erase(live.begin() + i);
                    // The node leaves both trees but stays allocated, so counted does not change.
                    taken.push_back(x);
                } else if (op == 7) {
                    // Counts down from the newest; testing before the decrement keeps the unsigned
                    // index from wrapping at 0. A returned node is inserted afresh, so it goes
                    // behind its equals instead of back to its former place.
                    for (size_t i = taken.size(); i-- > 0;) {
                        bst_insert(T, taken[i]->twin);
                        P.insert(taken[i]);
                        live.push_back(taken[i]);
                    }
                    taken.clear();
                } else if (op == 8) {
                    double k = live[(size_t)rand() % live.size()]->twin->key;
                    plain_node* want = P.search(k);
                    ASSERT_NE(want, nullptr);
                    // Compares the node and not just the key: among equals the balanced tree must
                    // return the one the plain search meets first.
                    ASSERT_EQ(bst_search(T, k), want->twin) << "key " << k;
                    ASSERT_EQ(bst_search(T, k + 0.5), nullptr);
                } else {
                    // The bound is a live key plus 0, 1 or 2. With 0 at least that node goes; with
                    // more, possibly none.
                    double bound = live[(size_t)rand() % live.size()]->twin->key + rand() % 3;
                    float mem = test_mem.v;
                    int freed = 0;
                    // The plain tree is trimmed first because its keys are read through twin, and
                    // bst_trim frees those nodes.
                    for (plain_node* x = P.max_node(); x != NULL && P.key(x) >= bound; x = P.max_node()) {
                        P.remove(x);
                        live.erase(std::find(live.begin(), live.end(), x));
                        // The twin is about to be freed by bst_trim. The plain node itself stays
                        // in P.all until P is destroyed.
                        x->twin = NULL;
                        freed++;
                        counted--;
                    }
                    bst_trim(T, bound);
                    ASSERT_FLOAT_EQ(mem - test_mem.v, 88.0f * freed);
                }
                std::vector<bst_node_t*> want, got;
                P.in_order(P.root, want);
                ASSERT_EQ(walk(T), want) << "step " << step;
                ASSERT_EQ(successor_chain(T), want);
                // bst_plain_root must name the root the tree would have without rebalancing, which
                // can differ from T->root.
                ASSERT_EQ(bst_plain_root(T), P.root ? P.root->twin : nullptr);
                want.clear();
                // In-order and post-order sequences of distinct nodes together determine a binary
                // tree, so with the walk above this compares the entire plain shape.
                P.post_order(P.root, want);
                bst_plain_post_order(T, got);
                ASSERT_EQ(got, want);
                ASSERT_EQ(T->node_n, (int)live.size());
                // A red-black tree of n nodes is at most 2 * log2(n + 1) deep, for example 6 for 7
                // nodes. The small addend absorbs rounding in the logarithm.
                ASSERT_LE(depth(T->root), 2 * std::log2(T->node_n + 1) + 1e-9);
                expect_tree_invariants(T);
            }
            // Nodes still waiting to be put back are in neither tree, so the release does not
            // reach them. They are freed without touching the counter, which is why their 88 each
            // remains in the check below.
            for (plain_node* x : taken)
                free(x->twin);
            bst_release(T);
            EXPECT_FLOAT_EQ(test_mem.v, 88.0f * (float)taken.size());
            EXPECT_FLOAT_EQ(test_mem.peak, 32 + 88.0f * peak);
        }
    }
}

/* Linking a sorted run gives a valid red-black tree over it, with the ranks
 * (and so the plain shape) of inserting it median first, for every size up
 * to a few complete and incomplete levels. */
TEST_F(BstTest, LinkingSortedNodesMatchesMedianFirstInsertion)
{
    // The range includes the full trees of 1, 3, 7, 15, 31 and 63 nodes, the sizes just around
    // them, and the empty run.
    for (int n = 0; n <= 70; n++) {
        SCOPED_TRACE(n);
        // One contiguous block, as bst_link_sorted receives a pointer and a count. It must not be
        // resized, since linked keeps addresses into it.
        std::vector<bst_node_t> block(n);
        std::vector<bst_node_t*> linked, inserted;
        for (int i = 0; i < n; i++) {
            memset(&block[i], 0, sizeof(bst_node_t));
            block[i].key = 2.0 * i;
            linked.push_back(&block[i]);
            inserted.push_back(new_node(2.0 * i));
        }
        bst_t* L = bst_ini(&test_mem);
        bst_link_sorted(L, block.data(), n);
        bst_t* I = bst_ini(&test_mem);
        /* Median first, then the left half, then the right half. */
        std::vector<std::pair<int, int>> stack = {{0, n - 1}};
        while (!stack.empty()) {
            std::pair<int, int> r = stack.back();
            stack.pop_back();
            // An empty half, or the initial range 0 to -1 when n is 0.
            if (r.first > r.second)
                continue;
            // Rounds down, so an even run takes the lower of its two middle nodes. For n = 4 the
            // insertion order is 1, 0, 2, 3.
            int mid = r.first + (r.second - r.first) / 2;
            bst_insert(I, inserted[mid]);
            // The right half is pushed first so that the left half is popped and finished before
            // it.
            stack.push_back({mid + 1, r.second});
            stack.push_back({r.first, mid - 1});
        }
        expect_tree_invariants(L);
        ASSERT_EQ(walk(L), linked);
        EXPECT_EQ(L->node_n, n);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(linked[i]->rank, inserted[i]->rank) << "key " << 2 * i;
        // The next rank to hand out must agree too, so that nodes inserted later are ranked alike
        // in both trees.
        EXPECT_EQ(L->next_rank, I->next_rank);
        EXPECT_EQ(L->min, I->min);
        EXPECT_EQ(L->max, I->max);
        // Without this the release would try to free nodes that lie inside the vector.
        L->root = NULL; /* the block is the test's */
        bst_release(L);
        bst_release(I);
    }
}
