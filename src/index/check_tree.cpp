/*
 * The whole-tree integrity check.  It recomputes everything from the objects
 * upward (keyword sets of subtrees, covering rectangles) by plain brute
 * force and compares with what the tree stores; the first broken invariant
 * is reported as text.  Nothing is changed or counted.
 */
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "check_tree.h"

/* The state of one check: what was walked so far and the first finding. */
typedef struct tree_walk {
    const IRTree_t* tree; /* the tree checked */
    bool check_fill;      /* whether node fill is checked */
    int inner_cnt;        /* inner nodes walked */
    int leaf_cnt;         /* leaves walked */
    int obj_cnt;          /* leaf entries walked */
    int leaf_depth;       /* depth of the first leaf, -1 before it */
    std::string err;      /* the first broken invariant, empty while none */
    std::vector<bool> node_seen; /* node numbers walked */
    std::vector<bool> obj_seen;  /* object numbers walked */
} tree_walk_t;

typedef std::map<double, unsigned int> word_map_t; /* keyword -> word of positions */

/* Keeps the first finding only; returns false so callers can stop. */
static bool fail(tree_walk_t* w, const std::string& where, const std::string& what)
{
    if (w->err.empty())
        w->err = where + ": " + what;
    return false;
}

/* A node's or an object's number: below n and not met before. */
static bool check_number(tree_walk_t* w, const std::string& where, const char* what, int seq,
                         std::vector<bool>& seen)
{
    if (seq < 0 || seq >= (int)seen.size())
        return fail(w, where, std::string(what) + " number " + std::to_string(seq) + " is out of range 0.." +
                                  std::to_string((long)seen.size() - 1));
    if (seen[seq])
        return fail(w, where, std::string(what) + " number " + std::to_string(seq) + " is given twice");
    seen[seq] = true;
    return true;
}

/* Recomputed covering rectangle of a node's entries. */
static std::vector<range> cover(tree_walk_t* w, node_t* n)
{
    std::vector<range> c(w->tree->dim, range{FLT_MAX, -FLT_MAX});
    for (int i = 0; i < n->num; i++)
        for (int j = 0; j < w->tree->dim; j++) {
            if (n->MBRs[i][j].min < c[j].min)
                c[j].min = n->MBRs[i][j].min;
            if (n->MBRs[i][j].max > c[j].max)
                c[j].max = n->MBRs[i][j].max;
        }
    return c;
}

/* Count and strictly ascending keys of a node's sorted inverted file
 * (which no hash table holds); fills words with its entries. */
static bool check_IF_order(tree_walk_t* w, const std::string& where, node_t* n, word_map_t& words)
{
    if (if_table_is_open(&n->if_tab))
        return fail(w, where, "inverted file still in its hash table");
    if (n->if_n < 0 || (n->if_n > 0 && n->if_v == NULL))
        return fail(w, where, "inverted-file count " + std::to_string(n->if_n) + " without its entries");
    for (int i = 0; i < n->if_n; i++) {
        const IF_entry_t& x = n->if_v[i];
        if (i > 0 && !(n->if_v[i - 1].key < x.key))
            return fail(w, where, "inverted-file keyword " + std::to_string((double)x.key) + " does not follow " +
                                      std::to_string((double)n->if_v[i - 1].key) + " in ascending order");
        words.emplace(x.key, x.word);
    }
    return true;
}

/* The inverted file of n against the entries' keyword sets. */
static bool check_IF(tree_walk_t* w, const std::string& where, node_t* n,
                     const std::vector<std::set<double>>& entry_keys)
{
    word_map_t words;
    if (!check_IF_order(w, where, n, words))
        return false;
    word_map_t expect;
    for (int i = 0; i < n->num; i++)
        for (double k : entry_keys[i])
            expect[k] |= 1u << (31 - i);
    if (words.size() != expect.size())
        return fail(w, where,
                    "inverted file has " + std::to_string(words.size()) + " keywords, subtree has " +
                        std::to_string(expect.size()));
    for (auto& kv : expect) {
        auto it = words.find(kv.first);
        if (it == words.end())
            return fail(w, where, "keyword " + std::to_string(kv.first) + " missing");
        if (it->second != kv.second) {
            char buf[96];
            snprintf(buf, sizeof buf, "keyword %.0f has word %u, expected %u", kv.first, it->second, kv.second);
            return fail(w, where, buf);
        }
    }
    return true;
}

/* Fill of one node: 13..32 entries below the root, 0..32 in a leaf root,
 * 2..32 in an inner root. */
static bool check_node_fill(tree_walk_t* w, node_t* n, const std::string& where)
{
    if (n->num < 0 || n->num > M)
        return fail(w, where, "num " + std::to_string(n->num) + " out of range");
    int lo = n->parent ? M - m + 1 : (n->level > 0 ? 2 : 0);
    if (w->check_fill && n->num < lo)
        return fail(w, where, "holds " + std::to_string(n->num) + " entries, fewer than " + std::to_string(lo));
    return true;
}

/* A leaf: one depth for all leaves, and entries sharing the objects' rectangles. */
static bool visit_leaf(tree_walk_t* w, node_t* n, int depth, const std::string& where,
                       std::vector<std::set<double>>& entry_keys)
{
    w->leaf_cnt++;
    if (w->leaf_depth < 0)
        w->leaf_depth = depth;
    else if (w->leaf_depth != depth)
        return fail(w, where,
                    "leaf at depth " + std::to_string(depth) + ", another at " + std::to_string(w->leaf_depth));
    for (int i = 0; i < n->num; i++) {
        obj_t* o = (obj_t*)n->child[i];
        w->obj_cnt++;
        if (!check_number(w, where + "/" + std::to_string(i), "object", o->seq, w->obj_seen))
            return false;
        if (n->MBRs[i] != o->MBR)
            return fail(w, where, "entry " + std::to_string(i) + " rectangle is not the object's");
        for (k_node_t* k = o->k_head->next; k != NULL; k = k->next)
            entry_keys[i].insert(k->key);
    }
    return true;
}

static bool visit(tree_walk_t* w, node_t* n, int depth, const std::string& where, std::set<double>& keys);

/* An inner node: each child agrees with its slot (parent, loc, level) and
 * its stored rectangle equals the child's covering rectangle. */
static bool visit_inner(tree_walk_t* w, node_t* n, int depth, const std::string& where,
                        std::vector<std::set<double>>& entry_keys)
{
    w->inner_cnt++;
    for (int i = 0; i < n->num; i++) {
        node_t* c = (node_t*)n->child[i];
        std::string cw = where + "/" + std::to_string(i);
        if (c == NULL)
            return fail(w, cw, "null child");
        if (c->parent != n)
            return fail(w, cw, "parent link wrong");
        if (c->loc != i)
            return fail(w, cw, "loc " + std::to_string(c->loc) + " differs from slot");
        if (c->level != n->level - 1)
            return fail(w, cw,
                        "level " + std::to_string(c->level) + " under parent level " + std::to_string(n->level));
        std::vector<range> cv = cover(w, c);
        for (int j = 0; j < w->tree->dim; j++)
            if (n->MBRs[i][j].min != cv[j].min || n->MBRs[i][j].max != cv[j].max)
                return fail(w, cw, "stored rectangle differs from covering rectangle in dim " + std::to_string(j));
        if (!visit(w, c, depth + 1, cw, entry_keys[i]))
            return false;
    }
    return true;
}

/* Walks the subtree of n; fills keys with the keywords below n. */
static bool visit(tree_walk_t* w, node_t* n, int depth, const std::string& where, std::set<double>& keys)
{
    if (!check_node_fill(w, n, where) || !check_number(w, where, "node", n->seq, w->node_seen))
        return false;
    std::vector<std::set<double>> entry_keys(n->num);
    bool ok = n->level == 0 ? visit_leaf(w, n, depth, where, entry_keys)
                            : visit_inner(w, n, depth, where, entry_keys);
    if (!ok || !check_IF(w, where, n, entry_keys))
        return false;
    for (auto& s : entry_keys)
        keys.insert(s.begin(), s.end());
    return true;
}

std::string check_tree(const IRTree_t& tree, bool check_fill)
{
    if (tree.root == NULL)
        return "tree has no root";
    if (tree.root->parent != NULL)
        return "root has a parent";
    tree_walk_t w = {&tree, check_fill, 0, 0, 0, -1, std::string(), std::vector<bool>(std::max(tree.node_seq_n, 0)),
                     std::vector<bool>(std::max(tree.obj_seq_n, 0))};
    std::set<double> keys;
    if (!visit(&w, tree.root, 0, "root", keys))
        return w.err;
    if (w.inner_cnt != tree.inner_n)
        return "inner_n " + std::to_string(tree.inner_n) + " but " + std::to_string(w.inner_cnt) + " inner nodes";
    if (w.leaf_cnt != tree.leaf_n)
        return "leaf_n " + std::to_string(tree.leaf_n) + " but " + std::to_string(w.leaf_cnt) + " leaves";
    if (w.obj_cnt != tree.obj_n)
        return "obj_n " + std::to_string(tree.obj_n) + " but " + std::to_string(w.obj_cnt) + " objects";
    return "";
}

bool report_tree_check(const IRTree_t* tree, const char* where)
{
    std::string err = check_tree(*tree);
    if (err.empty())
        return true;
    fprintf(stderr, "%s: the IR-tree breaks an invariant: %s.\n", where, err.c_str());
    return false;
}
