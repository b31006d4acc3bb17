/*
 * The whole-tree invariant checker.  It recomputes everything from the
 * objects upward (keyword sets of subtrees, covering rectangles) by plain
 * brute force and compares with what the tree stores.
 */
#include "tree_check.h"

#include <cfloat>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <sstream>

#include "bit_operator.h"

namespace {

// One pass over a tree. The counters and the first error travel with the walker through the
// recursion, while the keyword sets flow upward: visit gathers the keywords under each entry, and
// check_IF then compares them with the node's own inverted file. A false result from a check
// unwinds the whole walk, so the counters are complete only after visit has returned true for the
// root.
struct walker {
    const IRTree_t& tree;
    bool check_fill;
    int inner_cnt = 0, leaf_cnt = 0, obj_cnt = 0;
    // Stays -1 until the first leaf is reached; the other leaves must then lie at that same depth.
    int leaf_depth = -1;
    std::string err;

    // Keeps the first message and returns false, so a check can report and stop in one statement.
    bool fail(const std::string& where, const std::string& what)
    {
        if (err.empty())
            err = where + ": " + what;
        return false;
    }

    /* Recomputed covering rectangle of a node's entries. */
    std::vector<range> cover(node_t* n)
    {
        // Starts inverted so that the first entry replaces both bounds. A node without entries
        // keeps the inverted rectangle.
        std::vector<range> c(tree.dim, range{FLT_MAX, -FLT_MAX});
        for (int i = 0; i < n->num; i++)
            for (int j = 0; j < tree.dim; j++) {
                if (n->MBRs[i][j].min < c[j].min)
                    c[j].min = n->MBRs[i][j].min;
                if (n->MBRs[i][j].max > c[j].max)
                    c[j].max = n->MBRs[i][j].max;
            }
        return c;
    }

    // Walks the links from the root and fills words with each keyword's bitmap. Parent links, key
    // uniqueness and the node count are settled before the in-order walk starts. A node reached
    // twice is caught as a repeated keyword, which also ends the loop on a cyclic structure.
    bool check_bst_shape(const std::string& where, bst_t* t, std::map<double, unsigned>& words)
    {
        int count = 0;
        std::deque<bst_node_t*> todo;
        if (t->root != nullptr) {
            if (t->root->p != nullptr)
                return fail(where, "inverted-file root has a parent");
            todo.push_back(t->root);
        }
        while (!todo.empty()) {
            bst_node_t* x = todo.front();
            todo.pop_front();
            count++;
            if (x->left != nullptr) {
                // Compares a child only with its direct parent. With root 5, left child 3 and 7 as
                // the right child of 3, each link passes here, but the in-order walk gives 3, 7, 5
                // and fails.
                if (x->left->p != x || !(x->left->key < x->key))
                    return fail(where, "inverted-file left link or order broken");
                todo.push_back(x->left);
            }
            if (x->right != nullptr) {
                // An equal key gets past this test and is rejected by the emplace below as
                // appearing twice.
                if (x->right->p != x || x->right->key < x->key)
                    return fail(where, "inverted-file right link or order broken");
                todo.push_back(x->right);
            }
            if (!words.emplace(x->key, x->p_list).second)
                return fail(where, "keyword " + std::to_string(x->key) + " appears twice");
        }
        if (count != t->node_n)
            return fail(where, "inverted-file node_n " + std::to_string(t->node_n) + " but " +
                                   std::to_string(count) + " nodes");
        /* The in-order walk must visit the keys ascending (checks left < right subtrees). */
        std::vector<double> walked;
        bst_node_t* x = t->root;
        int tag = 0;
        if (x != nullptr)
            while (get_next_in_order(x, tag)) {
                walked.push_back(x->key);
                if (!in_order_sub(x, tag))
                    break;
            }
        if ((int)walked.size() != count)
            return fail(where, "in-order walk misses nodes");
        for (size_t i = 1; i < walked.size(); i++)
            if (!(walked[i - 1] < walked[i]))
                return fail(where, "in-order walk not ascending");
        return true;
    }

    /* Checks the inverted file of n against the entries' keyword sets. */
    bool check_IF(const std::string& where, node_t* n, const std::vector<std::set<double>>& entry_keys)
    {
        std::map<double, unsigned> words;
        if (!check_bst_shape(where, n->bst_v, words))
            return false;
        // Slot i owns bit 31 - i, counted from the top: a keyword held under entries 0 and 2
        // expects 0x80000000 | 0x20000000 = 0xA0000000. The formula covers slots 0 to 31.
        std::map<double, unsigned> expect;
        for (int i = 0; i < n->num; i++)
            for (double k : entry_keys[i])
                expect[k] |= 1u << (31 - i);
        // With equal sizes, finding each expected keyword below also proves that the file holds no
        // extra one.
        if (words.size() != expect.size())
            return fail(where, "inverted file has " + std::to_string(words.size()) +
                                   " keywords, subtree has " + std::to_string(expect.size()));
        for (auto& kv : expect) {
            auto it = words.find(kv.first);
            if (it == words.end())
                return fail(where, "keyword " + std::to_string(kv.first) + " missing");
            if (it->second != kv.second) {
                char buf[96];
                snprintf(buf, sizeof buf, "keyword %.0f has word %u, expected %u", kv.first, it->second,
                         kv.second);
                return fail(where, buf);
            }
        }
        return true;
    }

    /* Walks the subtree of n; fills keys with the keywords below n. */
    bool visit(node_t* n, int depth, const std::string& where, std::set<double>& keys)
    {
        // Comes first because num sizes entry_keys and bounds the loops below.
        if (n->num < 0 || n->num > M)
            return fail(where, "num " + std::to_string(n->num) + " out of range");
        if (check_fill) {
            // The root is recognised by its null parent, and its minimum is looser: two entries
            // when it is an inner node, none when it is a leaf.
            int lo = n->parent ? M - m + 1 : (n->level > 0 ? 2 : 0);
            if (n->num < lo)
                return fail(where, "holds " + std::to_string(n->num) + " entries, fewer than " +
                                       std::to_string(lo));
        }
        std::vector<std::set<double>> entry_keys(n->num);
        if (n->level == 0) {
            leaf_cnt++;
            if (leaf_depth < 0)
                leaf_depth = depth;
            else if (leaf_depth != depth)
                return fail(where, "leaf at depth " + std::to_string(depth) + ", another at " +
                                       std::to_string(leaf_depth));
            for (int i = 0; i < n->num; i++) {
                obj_t* o = (obj_t*)n->child[i];
                obj_cnt++;
                // Compares addresses, not values: a leaf entry must point at the object's own
                // rectangle, so an equal copy fails.
                if (n->MBRs[i] != o->MBR)
                    return fail(where, "entry " + std::to_string(i) + " rectangle is not the object's");
                // The list head carries no keyword; the first one is in head->next.
                for (k_node_t* k = o->k_head->next; k != nullptr; k = k->next)
                    entry_keys[i].insert(k->key);
            }
        } else {
            inner_cnt++;
            for (int i = 0; i < n->num; i++) {
                node_t* c = (node_t*)n->child[i];
                std::string cw = where + "/" + std::to_string(i);
                if (c == nullptr)
                    return fail(cw, "null child");
                if (c->parent != n)
                    return fail(cw, "parent link wrong");
                if (c->loc != i)
                    return fail(cw, "loc " + std::to_string(c->loc) + " differs from slot");
                // Levels fall by exactly one per step, so a path cannot return to a node it has
                // already passed.
                if (c->level != n->level - 1)
                    return fail(cw, "level " + std::to_string(c->level) + " under parent level " +
                                        std::to_string(n->level));
                // Exact float comparison is right here, since covering bounds are picked from the
                // entries' bounds and never calculated. A rectangle that is merely too large fails
                // as well.
                std::vector<range> cv = cover(c);
                for (int j = 0; j < tree.dim; j++)
                    if (n->MBRs[i][j].min != cv[j].min || n->MBRs[i][j].max != cv[j].max)
                        return fail(cw, "stored rectangle differs from covering rectangle in dim " +
                                            std::to_string(j));
                // Fills entry_keys[i] from the child's subtree, so the inverted file of n can be
                // checked only after this loop.
                if (!visit(c, depth + 1, cw, entry_keys[i]))
                    return false;
            }
        }
        if (!check_IF(where, n, entry_keys))
            return false;
        for (auto& s : entry_keys)
            keys.insert(s.begin(), s.end());
        return true;
    }
};

} // namespace

// Returns an empty string for a sound tree, otherwise the first mismatch found. The stored totals
// are compared last, because they need a completed walk.
std::string check_tree(const IRTree_t& tree, bool check_fill)
{
    if (tree.root == nullptr)
        return "tree has no root";
    if (tree.root->parent != nullptr)
        return "root has a parent";
    // The values follow the field order of walker, so a field added or moved there must be matched
    // here.
    walker w{tree, check_fill, 0, 0, 0, -1, std::string()};
    std::set<double> keys;
    if (!w.visit(tree.root, 0, "root", keys))
        return w.err;
    if (w.inner_cnt != tree.inner_n)
        return "inner_n " + std::to_string(tree.inner_n) + " but " + std::to_string(w.inner_cnt) +
               " inner nodes";
    if (w.leaf_cnt != tree.leaf_n)
        return "leaf_n " + std::to_string(tree.leaf_n) + " but " + std::to_string(w.leaf_cnt) + " leaves";
    if (w.obj_cnt != tree.obj_n)
        return "obj_n " + std::to_string(tree.obj_n) + " but " + std::to_string(w.obj_cnt) + " objects";
    return "";
}

// Goes breadth first and tells leaves from inner nodes by level 0. Nothing is filtered: an object
// stored in two leaves is listed twice, and a tree without a root gives an empty list.
std::vector<obj_t*> leaf_objects(const IRTree_t& tree)
{
    std::vector<obj_t*> out;
    std::deque<node_t*> q;
    if (tree.root != nullptr)
        q.push_back(tree.root);
    while (!q.empty()) {
        node_t* n = q.front();
        q.pop_front();
        for (int i = 0; i < n->num; i++) {
            if (n->level == 0)
                out.push_back((obj_t*)n->child[i]);
            else
                q.push_back((node_t*)n->child[i]);
        }
    }
    return out;
}
