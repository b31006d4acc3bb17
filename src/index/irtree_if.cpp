/*
 * Node inverted files: per node an array, strictly ascending by keyword, of
 * keywords and the words of entry positions that lead to them.  While
 * objects are inserted a node's entries live in a hash table instead (opened
 * on first use, sorted back into its array by close_tree_IF); the arrays are
 * current again after every Insert and after build_IRTree.  After every
 * insertion a node has an entry for exactly the keywords of its subtree,
 * each word holding exactly the positions leading to it.  Entries are
 * counted in the tree counters as search-tree nodes, wherever they live,
 * through charge_IF, which the node records: its release gives back exactly
 * that.  The keywords an update collects are counted as the temporary
 * keyword-list entries they would be, and given back as those would be
 * freed.
 */
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc.h"
#include "bit_operator.h"
#include "if_table.h"
#include "irtree.h"
#include "k_list.h"
#include "records.h"

/* Binary search without branches on the comparison: the last entry not
 * above key, then one equality test. */
const unsigned int* IF_find(const node_t* node_v, double key)
{
    uint32_t k;
    if (!IF_key_of(key, k))
        return NULL;
    if (if_table_is_open(&node_v->if_tab))
        return if_table_find(&node_v->if_tab, k);
    const IF_entry_t* at = node_v->if_v;
    int n = node_v->if_n;
    if (n == 0)
        return NULL;
    while (n > 1) {
        int half = n / 2;
        at = at[half].key <= k ? at + half : at;
        n -= half;
    }
    return at->key == k ? &at->word : NULL;
}

k_node_t* collect_keywords_list(mem_count_t* mem, k_node_t* k_head)
{
    k_node_t* head = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
    k_node_t* tail = head;
    for (k_node_t* k = k_head->next; k != NULL; k = k->next)
        add_keyword_entry(mem, tail, k->key);
    return head;
}

k_node_t* collect_keywords_IF(mem_count_t* mem, const node_t* node_v)
{
    k_node_t* head = (k_node_t*)alloc_zeroed(1, sizeof(k_node_t));
    k_node_t* tail = head;
    for (int i = 0; i < node_v->if_n; i++)
        add_keyword_entry(mem, tail, node_v->if_v[i].key);
    return head;
}

/* Drops the node's sorted array without a count; an array in the tree's
 * blocks stays there until the tree goes. */
static void free_IF_array(node_t* node_v)
{
    if (!node_v->if_in_blocks)
        free(node_v->if_v);
    node_v->if_in_blocks = false;
    node_v->if_v = NULL;
    node_v->if_n = 0;
}

/* The node's hash table, made from its sorted array the first time (the
 * entries stay counted). */
static if_table_t* open_IF(node_t* node_v)
{
    if_table_t* tab = &node_v->if_tab;
    if (if_table_is_open(tab))
        return tab;
    if_table_open(tab, node_v->if_n);
    for (int i = 0; i < node_v->if_n; i++) {
        bool added;
        *if_table_add(tab, node_v->if_v[i].key, &added) = node_v->if_v[i].word;
    }
    free_IF_array(node_v);
    return tab;
}

void link_IF(node_t* node_v, const std::vector<IF_entry_t>& entries)
{
    size_t n = entries.size();
    if (n == 0)
        return;
    node_v->if_v = (IF_entry_t*)realloc_checked(NULL, n, sizeof(IF_entry_t));
    memcpy(node_v->if_v, entries.data(), n * sizeof(IF_entry_t));
    node_v->if_n = (int)n;
}

/* Turns the table's entries into the node's empty sorted array, in the
 * table's own memory. */
static void close_IF(node_t* node_v)
{
    node_v->if_v = if_table_take_sorted(&node_v->if_tab, &node_v->if_n);
}

void close_tree_IF(build_scratch_t* bs, node_t* node_v)
{
    bs->inserted_obj = NULL;
    if (node_v == NULL)
        return;
    std::vector<node_t*>& todo = bs->todo;
    todo.assign(1, node_v);
    while (!todo.empty()) {
        node_t* n = todo.back();
        todo.pop_back();
        if (if_table_is_open(&n->if_tab))
            close_IF(n);
        if (n->level > 0)
            for (int i = 0; i < n->num; i++)
                todo.push_back((node_t*)n->child[i]);
    }
}

int IF_size(const node_t* node_v) { return if_table_is_open(&node_v->if_tab) ? node_v->if_tab.n : node_v->if_n; }

void charge_IF(IRTree_t* tree, node_t* node_v, int amount, long n)
{
    mem_add_n(&tree->mem, amount, n);
    if (n > 0)
        node_v->if_charged += (long)amount * n;
}

void release_node_IF(IRTree_t* tree, node_t* node_v)
{
    if_table_close(&node_v->if_tab);
    free_IF_array(node_v);
    mem_give_back(&tree->mem, node_v->if_charged);
    node_v->if_charged = 0;
}

/* Sets bit loc of key in the node's inverted file; 1 when the entry is new. */
static int add_node_IF_entry(const build_scratch_t* bs, node_t* node_v, uint32_t key, int loc)
{
    bool added;
    unsigned int* word = if_table_add(open_IF(node_v), key, &added);
    if (added)
        charge_IF(bs->tree, node_v, SIZE_BST_NODE, 1);
    insert_k_bit(*word, loc);
    return added ? 1 : 0;
}

/* Appends an object's keyword as the inverted files hold it.  Every keyword
 * must be one that IF_key_of takes (the build's data passed
 * IF_keys_storable); debug builds assert it, and a release build leaves any
 * other out. */
static void push_object_keyword(std::vector<uint32_t>& out, double key)
{
    uint32_t k;
    bool storable = IF_key_of(key, k);
    assert(storable);
    if (storable)
        out.push_back(k);
}

void pack_keywords(build_scratch_t* bs, const obj_t* obj_v, int obj_n)
{
    keyword_counts_t& counted = bs->counted;
    counted.count.assign((size_t)obj_n, 0);
    for (int i = 0; i < obj_n; i++) {
        uint32_t n = 0, k;
        for (k_node_t* kn = obj_v[i].k_head->next; kn != NULL; kn = kn->next)
            n += IF_key_of(kn->key, k) ? 1 : 0;
        counted.count[i] = n;
    }
    counted.first = obj_v;
    counted.obj_n = obj_n;
}

void unpack_keywords(build_scratch_t* bs)
{
    keyword_counts_t& counted = bs->counted;
    counted.first = NULL;
    counted.obj_n = 0;
    std::vector<uint32_t>().swap(counted.count);
}

/* Before an insertion every inverted file held exactly the keywords below
 * its node, so the inserted object's are the only keywords an inverted file
 * on its path can lack. */
void start_insert_IF(build_scratch_t* bs, const obj_t* obj)
{
    bs->inserted.clear();
    for (k_node_t* k = obj->k_head->next; k != NULL; k = k->next)
        push_object_keyword(bs->inserted, k->key);
    bs->inserted_obj = obj;
}

/* The object being inserted is the only one whose keywords a build reads:
 * those were collected when its insertion started. */
static void append_object_keywords(const build_scratch_t* bs, const obj_t* obj, std::vector<uint32_t>& out)
{
    if (obj == bs->inserted_obj) {
        out.insert(out.end(), bs->inserted.begin(), bs->inserted.end());
        return;
    }
    for (k_node_t* k = obj->k_head->next; k != NULL; k = k->next)
        push_object_keyword(out, k->key);
}

/* Starts loading the slots of keys in the node's hash table, if it has one. */
static void prefetch_keys(const node_t* node_v, const std::vector<uint32_t>& keys)
{
    if (if_table_is_open(&node_v->if_tab))
        for (uint32_t k : keys)
            if_table_prefetch(&node_v->if_tab, k);
}

/* Appends the keywords of entry obj of c_node: the object's list in a leaf,
 * the child's inverted file above. */
static void append_entry_keywords(const build_scratch_t* bs, node_t* c_node, void* obj,
                                  std::vector<uint32_t>& out)
{
    if (c_node->level == 0) {
        append_object_keywords(bs, (const obj_t*)obj, out);
        return;
    }
    if_table_t* tab = open_IF((node_t*)obj);
    for (int i = 0; i < tab->cap; i++)
        if (if_slot_used(tab->slot[i]))
            out.push_back(if_slot_key(tab->slot[i]));
}

/* How many keywords append_entry_keywords appends. */
static long entry_keyword_n(const build_scratch_t* bs, node_t* c_node, void* obj)
{
    if (c_node->level > 0)
        return IF_size((node_t*)obj);
    const obj_t* o = (const obj_t*)obj;
    const keyword_counts_t& counted = bs->counted;
    if (counted.first != NULL && o >= counted.first && o < counted.first + counted.obj_n)
        return (long)counted.count[o - counted.first];
    long n = 0;
    uint32_t k;
    for (k_node_t* kn = o->k_head->next; kn != NULL; kn = kn->next)
        n += IF_key_of(kn->key, k) ? 1 : 0;
    return n;
}

void prefetch_entry_counts(const build_scratch_t* bs, const node_t* node_v)
{
    const keyword_counts_t& counted = bs->counted;
    if (node_v->level > 0 || counted.first == NULL)
        return;
    for (int i = 0; i < node_v->num; i++) {
        const obj_t* o = (const obj_t*)node_v->child[i];
        if (o >= counted.first && o < counted.first + counted.obj_n)
            __builtin_prefetch(&counted.count[o - counted.first]);
    }
}

/* Appends the keywords of entry obj of c_node, counted as the temporary
 * keyword-list entries collecting them makes; the callers give them back. */
static void collect_entry_keywords(const build_scratch_t* bs, node_t* c_node, void* obj,
                                   std::vector<uint32_t>& out)
{
    size_t before = out.size();
    append_entry_keywords(bs, c_node, obj, out);
    mem_add_n(bs->tree->keys_mem, SIZE_K_NODE, (long)(out.size() - before));
}

/* Adds every keyword of every entry in position order: one entry per
 * keyword, counted when it is new, its word holding the positions. */
void const_IF(build_scratch_t* bs, node_t* node_v)
{
    std::vector<uint32_t>& keys = bs->keys;
    std::vector<int>& locs = bs->locs;
    keys.clear();
    locs.clear();
    for (int loc = 0; loc < node_v->num; loc++) {
        collect_entry_keywords(bs, node_v, node_v->child[loc], keys);
        locs.resize(keys.size(), loc);
    }
    /* Sized for every keyword being distinct, so the table never grows. */
    if (!if_table_is_open(&node_v->if_tab) && node_v->if_n == 0)
        if_table_open(&node_v->if_tab, (int)keys.size());
    if_table_t* tab = open_IF(node_v);
    const size_t ahead = 8;
    for (size_t i = 0; i < keys.size(); i++) {
        if (i + ahead < keys.size())
            if_table_prefetch(tab, keys[i + ahead]);
        add_node_IF_entry(bs, node_v, keys[i], locs[i]);
    }
    mem_sub(bs->tree->keys_mem, SIZE_K_NODE * (int)keys.size());
}

void count_const_IF(const build_scratch_t* bs, node_t* node_v)
{
    long collected = 0;
    for (int loc = 0; loc < node_v->num; loc++)
        collected += entry_keyword_n(bs, node_v, node_v->child[loc]);
    mem_add_n(bs->tree->keys_mem, SIZE_K_NODE, collected);
    charge_IF(bs->tree, node_v, SIZE_BST_NODE, IF_size(node_v));
    mem_sub_n(bs->tree->keys_mem, SIZE_K_NODE, collected);
}

/* Slots of a table gathered at a time by for_each_entry. */
static const int GATHER_SLOTS = 1024;

/* Calls visit(e) for each entry of tab, in slot order.  The used slots of a
 * stretch are gathered first without a branch on each slot (a table about
 * half full would mispredict every other one): every slot is written at the
 * gathered ones' end, which only a used slot advances. */
template <typename Visit> static void for_each_entry(const if_table_t* tab, Visit visit)
{
    IF_entry_t got[GATHER_SLOTS + 1];
    const if_slot_t* slot = tab->slot;
    for (int from = 0, cap = tab->cap; from < cap; from += GATHER_SLOTS) {
        int to = std::min(cap, from + GATHER_SLOTS);
        int n = 0;
        for (int i = from; i < to; i++) {
            got[n] = IF_entry_t{if_slot_key(slot[i]), slot[i].p_list};
            n += if_slot_used(slot[i]) ? 1 : 0;
        }
        for (int k = 0; k < n; k++)
            visit(got[k]);
    }
}

/* Entries whose word has a position in each half.  A free slot's word is
 * zero, so it counts for neither without a test of its own. */
static void count_split_keys(const if_table_t* old_tab, const unsigned int half_bits[2], int n[2])
{
    n[0] = n[1] = 0;
    for (int i = 0; i < old_tab->cap; i++) {
        unsigned int w = old_tab->slot[i].p_list;
        n[0] += (w & half_bits[0]) != 0;
        n[1] += (w & half_bits[1]) != 0;
    }
}

void split_IF(build_scratch_t* bs, node_t* old_node, void* obj, const split_map_t* map, node_t* node_1,
              node_t* node_2)
{
    if_table_t* old_tab = open_IF(old_node);
    if_table_t* tab[2];
    unsigned int half_bits[2] = {0, 0};
    for (int i = 0; i < M; i++)
        insert_k_bit(half_bits[map->half[i + 1]], i);
    std::vector<uint32_t>& keys = bs->keys;
    keys.clear();
    append_entry_keywords(bs, old_node, obj, keys);
    int n[2];
    count_split_keys(old_tab, half_bits, n);
    n[map->half[0]] += (int)keys.size();
    tab[0] = &node_1->if_tab;
    tab[1] = &node_2->if_tab;
    if_table_open(tab[0], n[0]);
    if_table_open(tab[1], n[1]);
    /* Both tables hash as the old one does, so taking the old table's
     * entries in slot order fills theirs in nearly ascending slot order. */
    for_each_entry(old_tab, [&](const IF_entry_t& e) {
        unsigned int w = e.word, moved[2] = {0, 0};
        /* Position k is bit 2^(31 - k) (bit_operator.h). */
        for (unsigned int rest = w; rest != 0; rest &= rest - 1) {
            int loc = 31 - __builtin_ctz(rest);
            moved[map->half[loc + 1]] |= 0x80000000u >> map->pos[loc + 1];
        }
        for (int c = 0; c < 2; c++) {
            if (moved[c] == 0)
                continue;
            bool added;
            *if_table_add(tab[c], e.key, &added) = moved[c];
        }
    });
    if_table_t* joined = tab[map->half[0]];
    const size_t ahead = 8;
    for (size_t i = 0; i < keys.size(); i++) {
        if (i + ahead < keys.size())
            if_table_prefetch(joined, keys[i + ahead]);
        bool added;
        insert_k_bit(*if_table_add(joined, keys[i], &added), map->pos[0]);
    }
}

/* Sets bit loc of keys at c_node and, for the keys new there, at each
 * ancestor in turn, giving back each key's temporary count where it stops. */
static void add_climbing(const build_scratch_t* bs, node_t* c_node, int loc, std::vector<uint32_t>& keys)
{
    bool path_loading = false;
    for (;;) {
        size_t kept = 0;
        if (!path_loading)
            prefetch_keys(c_node, keys);
        for (size_t i = 0; i < keys.size(); i++) {
            /* A keyword present already: every ancestor leads to it as well. */
            if (add_node_IF_entry(bs, c_node, keys[i], loc) == 1)
                keys[kept++] = keys[i];
            else
                mem_sub(bs->tree->keys_mem, SIZE_K_NODE);
        }
        keys.resize(kept);
        if (keys.empty() || c_node->parent == NULL)
            break;
        /* Keywords new here are mostly new all the way up: load their slots
         * in every ancestor at once. */
        if (!path_loading)
            for (node_t* a = c_node->parent; a != NULL; a = a->parent)
                prefetch_keys(a, keys);
        path_loading = true;
        loc = c_node->loc;
        c_node = c_node->parent;
    }
    mem_sub(bs->tree->keys_mem, SIZE_K_NODE * (int)keys.size());
}

void adjust_IF(build_scratch_t* bs, node_t* c_node, void* obj, int loc)
{
    bs->keys.clear();
    collect_entry_keywords(bs, c_node, obj, bs->keys);
    add_climbing(bs, c_node, loc, bs->keys);
}

/* The inserted object's keywords that half_1 holds and half_2 (when given)
 * lacks get bit loc in p_node; those new there are appended to fresh.  These
 * are the only keywords of half_1 that can lack bit loc: every other one lies
 * below the node that was split, which bit loc covered. */
static void add_inserted_keywords(const build_scratch_t* bs, node_t* p_node, int loc, if_table_t* half_1,
                                  if_table_t* half_2, std::vector<uint32_t>& fresh)
{
    if_table_t* parent = open_IF(p_node);
    for (uint32_t k : bs->inserted) {
        if (if_table_find(half_1, k) == NULL || (half_2 != NULL && if_table_find(half_2, k) != NULL))
            continue;
        bool added;
        unsigned int* word = if_table_add(parent, k, &added);
        if (added) {
            charge_IF(bs->tree, p_node, SIZE_BST_NODE, 1);
            fresh.push_back(k);
        }
        insert_k_bit(*word, loc);
    }
}

/* The keywords new at p_node climb on from its parent, each with its
 * temporary count, which is given back where it stops. */
static void climb_fresh(const build_scratch_t* bs, node_t* p_node, std::vector<uint32_t>& fresh)
{
    if (p_node->parent != NULL && !fresh.empty())
        add_climbing(bs, p_node->parent, p_node->loc, fresh);
    else
        mem_sub_n(bs->tree->keys_mem, SIZE_K_NODE, (long)fresh.size());
}

/* Before the call, bit loc of p_node is set exactly for keywords below the
 * node that was split, all of which lie below one of its halves except the
 * inserted object's.  Clearing bit loc for the keywords of the second half
 * that the first half lacks, and then adding the first half's keywords,
 * leaves the same words as clearing bit loc everywhere first, without
 * walking the whole inverted file; of the first half's keywords only the
 * inserted object's can change a word.  The temporary keyword counts rise
 * and fall as collecting the first half's keywords and climbing them would. */
void adjust_parent_IF(build_scratch_t* bs, node_t* p_node, int loc, node_t* node_2)
{
    node_t* node_1 = (node_t*)p_node->child[loc];
    if_table_t* half_2 = open_IF(node_2);
    if_table_t* half_1 = open_IF(node_1);
    if_table_t* parent = open_IF(p_node);
    for_each_entry(half_2, [&](const IF_entry_t& e) {
        if (if_table_find(half_1, e.key) != NULL)
            return;
        unsigned int* word = if_table_find(parent, e.key);
        if (word != NULL)
            delete_k_bit(*word, loc);
    });
    mem_add_n(bs->tree->keys_mem, SIZE_K_NODE, half_1->n);
    std::vector<uint32_t>& fresh = bs->fresh;
    fresh.clear();
    add_inserted_keywords(bs, p_node, loc, half_1, NULL, fresh);
    mem_sub_n(bs->tree->keys_mem, SIZE_K_NODE, half_1->n - (long)fresh.size());
    climb_fresh(bs, p_node, fresh);
}

/* The keywords of the second half get bit loc_2 and keep bit loc only where
 * the first half holds them too; of the first half's other keywords only the
 * inserted object's can change a word (see add_inserted_keywords).  The
 * temporary keyword counts rise and fall as adjust_IF's for the first half
 * and then the second would. */
void split_parent_IF(build_scratch_t* bs, node_t* p_node, int loc, node_t* node_2, int loc_2)
{
    node_t* node_1 = (node_t*)p_node->child[loc];
    if_table_t* half_1 = open_IF(node_1);
    if_table_t* half_2 = open_IF(node_2);
    if_table_t* parent = open_IF(p_node);
    mem_add_n(bs->tree->keys_mem, SIZE_K_NODE, half_1->n);
    mem_sub_n(bs->tree->keys_mem, SIZE_K_NODE, half_1->n);
    mem_add_n(bs->tree->keys_mem, SIZE_K_NODE, half_2->n);
    std::vector<moved_key_t>& keys = bs->moved;
    keys.clear();
    for_each_entry(half_2, [&](const IF_entry_t& e) {
        uint32_t key = e.key;
        unsigned int bits = 0;
        insert_k_bit(bits, loc_2);
        if (if_table_find(half_1, key) != NULL)
            insert_k_bit(bits, loc);
        keys.push_back(moved_key_t{key, bits});
    });
    std::vector<uint32_t>& fresh = bs->fresh;
    fresh.clear();
    const size_t ahead = 8;
    for (size_t i = 0; i < keys.size(); i++) {
        if (i + ahead < keys.size())
            if_table_prefetch(parent, keys[i + ahead].key);
        bool added;
        unsigned int* word = if_table_add(parent, keys[i].key, &added);
        if (added) {
            charge_IF(bs->tree, p_node, SIZE_BST_NODE, 1);
            fresh.push_back(keys[i].key);
        }
        delete_k_bit(*word, loc);
        *word |= keys[i].word;
    }
    add_inserted_keywords(bs, p_node, loc, half_1, half_2, fresh);
    mem_sub_n(bs->tree->keys_mem, SIZE_K_NODE, half_2->n - (long)fresh.size());
    climb_fresh(bs, p_node, fresh);
}
