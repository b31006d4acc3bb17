/*
 * Node inverted files: per node a search tree from keyword to the word of
 * entry positions that lead to the keyword.  After every insertion a node has
 * an entry for exactly the keywords of its subtree, each word holding exactly
 * the positions leading to it.  Entries are counted in the tree counters;
 * temporary keyword lists are counted by add_keyword_entry as usual.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "alloc.h"
#include "bit_operator.h"
#include "irtree.h"
#include "k_list.h"
#include "records.h"

int add_IF_entry(bst_t* bst_v, double key, int loc)
{
    bst_node_t* x = bst_search(bst_v, key);
    if (x != NULL) {
        insert_k_bit(x->p_list, loc);
        return 0;
    }
    x = (bst_node_t*)alloc_tree(1, sizeof(bst_node_t), SIZE_BST_NODE);
    x->key = key;
    insert_k_bit(x->p_list, loc);
    bst_insert(bst_v, x);
    return 1;
}

int IF_entry_n(bst_t* bst_v) { return bst_v->node_n; }

bool IF_has_entry(bst_t* bst_v, double key) { return bst_search(bst_v, key) != NULL; }

k_node_t* collect_keywords_list(k_node_t* k_head)
{
    k_node_t* head = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
    k_node_t* tail = head;
    for (k_node_t* k = k_head->next; k != NULL; k = k->next)
        add_keyword_entry(tail, k->key);
    return head;
}

k_node_t* collect_keywords_bst(bst_t* bst_v)
{
    k_node_t* head = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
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

/* One keyword occurrence at an entry position, gathered for a fresh build. */
typedef struct key_loc {
    double key; /* keyword */
    int loc;    /* entry position leading to it */
} key_loc_t;

/* Appends the keywords of entry loc, each counted as the temporary keyword
 * list entry that collecting it makes; const_IF gives them back. */
static void gather_entry_keywords(node_t* node_v, int loc, std::vector<key_loc_t>& out)
{
    if (node_v->level == 0) {
        for (k_node_t* k = ((obj_t*)node_v->child[loc])->k_head->next; k != NULL; k = k->next) {
            out.push_back({k->key, loc});
            mem_add(SIZE_K_NODE);
        }
        return;
    }
    bst_node_t* x = ((node_t*)node_v->child[loc])->bst_v->root;
    int tag = 0;
    if (x == NULL)
        return;
    while (get_next_in_order(x, tag)) {
        out.push_back({x->key, loc});
        mem_add(SIZE_K_NODE);
        if (!in_order_sub(x, tag))
            break;
    }
}

void insert_IF_balanced(bst_t* bst_v, bst_node_t** entry, int lo, int hi)
{
    if (lo > hi)
        return;
    int mid = lo + (hi - lo) / 2;
    bst_insert(bst_v, entry[mid]);
    insert_IF_balanced(bst_v, entry, lo, mid - 1);
    insert_IF_balanced(bst_v, entry, mid + 1, hi);
}

/* Equivalent to adding every keyword of every entry in position order with
 * add_IF_entry (same entries, words and counts), but the entries are
 * inserted median first so the search tree is balanced. */
void const_IF(node_t* node_v)
{
    /* Reused between calls: building makes one fresh inverted file at a time. */
    static std::vector<key_loc_t> occ;
    static std::vector<bst_node_t*> entry;
    occ.clear();
    entry.clear();
    for (int loc = 0; loc < node_v->num; loc++)
        gather_entry_keywords(node_v, loc, occ);
    std::sort(occ.begin(), occ.end(), [](const key_loc_t& a, const key_loc_t& b) { return a.key < b.key; });
    for (size_t i = 0; i < occ.size(); i++) {
        if (entry.empty() || entry.back()->key != occ[i].key) {
            bst_node_t* x = (bst_node_t*)alloc_tree(1, sizeof(bst_node_t), SIZE_BST_NODE);
            x->key = occ[i].key;
            entry.push_back(x);
        }
        insert_k_bit(entry.back()->p_list, occ[i].loc);
    }
    insert_IF_balanced(node_v->bst_v, entry.data(), 0, (int)entry.size() - 1);
    mem_sub(SIZE_K_NODE * (int)occ.size());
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
                mem_sub(SIZE_K_NODE);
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

/* Before the call, bit loc of p_node is set exactly for keywords below the
 * node that was split, all of which lie below one of its halves.  Clearing
 * bit loc for the keywords of the second half that the first half lacks, and
 * then adding the first half's keywords, leaves the same words as clearing
 * bit loc everywhere first, without walking the whole inverted file. */
void adjust_parent_IF(node_t* p_node, int loc, node_t* node_2)
{
    node_t* node_1 = (node_t*)p_node->child[loc];
    bst_node_t* x = node_2->bst_v->root;
    int tag = 0;
    if (x != NULL) {
        while (get_next_in_order(x, tag)) {
            if (bst_search(node_1->bst_v, x->key) == NULL) {
                bst_node_t* y = bst_search(p_node->bst_v, x->key);
                if (y != NULL)
                    delete_k_bit(y->p_list, loc);
            }
            if (!in_order_sub(x, tag))
                break;
        }
    }
    adjust_IF(p_node, node_1, loc);
}
