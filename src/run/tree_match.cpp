/*
 * A loaded tree against the dataset of the run: the same dimension and
 * number of objects, and every stored object present in the dataset under
 * its id, once, with the same keywords (as a set) and the same location, or
 * its 2-decimal rounding for a file written with 2 decimals.  The first
 * difference is returned as an error naming it.  The check
 * runs leaf by leaf, in the order the tree was allocated; only when it finds
 * a difference does a second check in record order name the first record
 * that differs.
 */
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "id_index.h"
#include "irtree.h"
#include "tree_file_read.h"
#include "tree_match.h"

/* Where an object sits in the tree, for messages. */
typedef struct tree_place {
    int node_no; /* 1-based breadth-first number of the leaf */
    int entry;   /* 1-based entry of the leaf */
} tree_place_t;

/* The leaves in breadth-first order, numbered as the file numbers nodes;
 * false, as soon as f gives false for an entry. */
template <typename F>
static bool for_each_leaf_entry(const IRTree_t* tree, F f)
{
    std::vector<node_t*> level{tree->root}, next;
    tree_place_t at = {0, 0};
    while (!level.empty()) {
        next.clear();
        for (node_t* n : level) {
            at.node_no++;
            if (n->level > 0) {
                next.insert(next.end(), (node_t**)n->child, (node_t**)n->child + n->num);
                continue;
            }
            for (int i = 0; i < n->num; i++) {
                at.entry = i + 1;
                if (!f((const obj_t*)n->child[i], at))
                    return false;
            }
        }
        level.swap(next);
    }
    return true;
}

static bool mismatch(const tree_match_files_t* files, tree_place_t at, int id, const char* what, const char* file,
                     mexo_error_t* err)
{
    return error_set(err, ERR_INPUT, "%s: node %d, entry %d: object %d %s %s.", files->tree_file, at.node_no,
                     at.entry, id, what, file);
}

/* The place of the stored object that a record's check found different. */
static bool record_mismatch(const IRTree_t* tree, const tree_match_files_t* files, const obj_t* stored,
                            const char* what, const char* file, mexo_error_t* err)
{
    bool found = !for_each_leaf_entry(tree, [&](const obj_t* o, tree_place_t at) {
        return o != stored || mismatch(files, at, o->id, what, file, err);
    });
    assert(found); /* every stored object is in a leaf */
    (void)found;
    return false;
}

/* v as the old writer stored it, "%.2f", read back. */
static float two_decimal(float v)
{
    char s[64];
    snprintf(s, sizeof s, "%.2f", v);
    return strtof(s, NULL);
}

/* The stored objects by dataset record: their keywords (ascending, no
 * repeats) gathered leaf by leaf into one array, record r's at key_at[r]
 * with key_n[r] entries, and their locations, 2 * dim per record.  The tree
 * is walked once, in the order it was allocated. */
typedef struct stored_by_record {
    std::vector<const obj_t*> obj; /* stored object of each record */
    std::vector<size_t> key_at;    /* start of each record's keywords */
    std::vector<int> key_n;        /* their number */
    std::vector<double> keys;      /* the keywords, in leaf order */
    std::vector<range> loc;        /* dim ranges per record */
} stored_by_record_t;

static bool collect_stored(const IRTree_t* tree, const tree_match_files_t* files, const id_index_t* idx,
                           stored_by_record_t* s, mexo_error_t* err)
{
    const data_t* d = idx->data_v;
    s->obj.assign((size_t)d->obj_n, NULL);
    s->key_at.assign((size_t)d->obj_n, 0);
    s->key_n.assign((size_t)d->obj_n, 0);
    s->loc.resize((size_t)d->obj_n * d->dim);
    return for_each_leaf_entry(tree, [&](const obj_t* o, tree_place_t at) {
        int rec = find_id(idx, o->id);
        if (rec < 0)
            return mismatch(files, at, o->id, "is not in", files->loc_file, err);
        if (s->obj[rec] != NULL)
            return mismatch(files, at, o->id, "is stored twice, but is once in", files->loc_file, err);
        s->obj[rec] = o;
        s->key_at[rec] = s->keys.size();
        for (k_node_t* k = o->k_head->next; k != NULL; k = k->next)
            s->keys.push_back(k->key);
        s->key_n[rec] = (int)(s->keys.size() - s->key_at[rec]);
        for (int j = 0; j < d->dim; j++)
            s->loc[(size_t)rec * d->dim + j] = o->MBR[j];
        return true;
    });
}

static bool same_location(const range* stored, const range* data_loc, int dim, bool rounded)
{
    for (int j = 0; j < dim; j++) {
        float want = rounded ? two_decimal(data_loc[j].min) : data_loc[j].min;
        if (stored[j].min != want || stored[j].max != want)
            return false;
    }
    return true;
}

/* Whether the dataset's list, in file order with repeats, holds exactly the
 * keywords stored, which must be ascending without repeats.  Up to 64
 * stored keywords, each entry of the list is compared with all of them,
 * eight at a time and without branches (the lists are short: most take one
 * eight, padded with -1, which is no keyword), and the ones equal are
 * marked; longer ones are compared sorted. */
template <typename K>
static bool same_keywords(const K* stored, size_t stored_n, const k_node_t* data_head, std::vector<double>& scratch)
{
    if (stored_n <= 64) {
        double pad[64];
        size_t width = (stored_n + 7) / 8 * 8;
        bool ascending = true;
        for (size_t j = 0; j < width; j++)
            pad[j] = j < stored_n ? (double)stored[j] : -1.0;
        for (size_t j = 1; j < width; j++)
            ascending &= j >= stored_n || pad[j - 1] < pad[j];
        if (!ascending)
            return false;
        uint64_t found = 0;
        for (const k_node_t* k = data_head->next; k != NULL; k = k->next) {
            uint64_t equal = 0;
            for (size_t j = 0; j < width; j += 8)
                for (size_t i = 0; i < 8; i++)
                    equal |= (uint64_t)(pad[j + i] == k->key) << (j + i);
            if (equal == 0)
                return false;
            found |= equal;
        }
        return found == (stored_n == 64 ? ~(uint64_t)0 : ((uint64_t)1 << stored_n) - 1);
    }
    for (size_t i = 1; i < stored_n; i++)
        if (!(stored[i - 1] < stored[i]))
            return false;
    scratch.clear();
    for (const k_node_t* k = data_head->next; k != NULL; k = k->next)
        scratch.push_back(k->key);
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    return scratch.size() == stored_n && std::equal(scratch.begin(), scratch.end(), stored,
                                                    [](double a, K b) { return a == (double)b; });
}

/* Record r's location and keyword list head.  A dataset loaded from files
 * holds them in its blocks, indexed by record: reached from there, they do
 * not wait for the record's object to load. */
static const range* record_location(const data_t* d, int r)
{
    return d->MBR_block != NULL ? d->MBR_block + (size_t)r * d->dim : d->obj_v[r].MBR;
}

static const k_node_t* record_keywords(const data_t* d, int r)
{
    return d->key_block != NULL ? &d->key_block[r] : d->obj_v[r].k_head;
}

/* Whether the leaf's objects are records not seen before, marked in seen,
 * with their locations and keywords.  The records are looked up for all
 * entries first, so that their scattered rectangles and keyword lists load
 * side by side. */
static bool leaf_matches(const node_t* leaf, const id_index_t* idx, bool rounded, std::vector<bool>& seen,
                         std::vector<double>& stored_keys, std::vector<double>& scratch)
{
    const data_t* d = idx->data_v;
    const range* loc[M];
    const k_node_t* head[M];
    for (int i = 0; i < leaf->num; i++) {
        int r = find_id(idx, ((const obj_t*)leaf->child[i])->id);
        if (r < 0 || seen[(size_t)r])
            return false;
        seen[(size_t)r] = true;
        loc[i] = record_location(d, r);
        head[i] = record_keywords(d, r);
        __builtin_prefetch(loc[i]);
        __builtin_prefetch(head[i]);
    }
    const int ahead = 4;
    for (int i = 0; i < leaf->num; i++) {
        if (i + ahead < leaf->num)
            __builtin_prefetch(head[i + ahead]->next);
        const obj_t* o = (const obj_t*)leaf->child[i];
        if (!same_location(o->MBR, loc[i], d->dim, rounded))
            return false;
        stored_keys.clear();
        for (k_node_t* k = o->k_head->next; k != NULL; k = k->next)
            stored_keys.push_back(k->key);
        if (!same_keywords(stored_keys.data(), stored_keys.size(), head[i], scratch))
            return false;
    }
    return true;
}

/* Whether every stored object is a record of its own with its location and
 * keywords (with equal counts, every record is then stored). */
static bool leaves_match(const IRTree_t* tree, const id_index_t* idx, bool rounded)
{
    std::vector<bool> seen((size_t)idx->data_v->obj_n, false);
    std::vector<double> stored_keys, scratch;
    std::vector<node_t*> level{tree->root}, next;
    while (!level.empty()) {
        next.clear();
        for (node_t* n : level) {
            if (n->level > 0)
                next.insert(next.end(), (node_t**)n->child, (node_t**)n->child + n->num);
            else if (!leaf_matches(n, idx, rounded, seen, stored_keys, scratch))
                return false;
        }
        level.swap(next);
    }
    return true;
}

bool check_tree_matches_data(const IRTree_t* tree, const data_t* data_v, const tree_match_files_t* files, bool rounded,
                             mexo_error_t* err)
{
    if (tree->dim != data_v->dim)
        return error_set(err, ERR_INPUT, "%s: the tree has dimension %d, but dim is %d.", files->tree_file, tree->dim,
                         data_v->dim);
    if (tree->obj_n != data_v->obj_n)
        return error_set(err, ERR_INPUT, "%s: the tree holds %d objects, but obj_n is %d.", files->tree_file,
                         tree->obj_n, data_v->obj_n);
    id_index_t idx;
    int first, second;
    if (!build_id_index(&idx, data_v, &first, &second))
        abort(); /* the loader has rejected repeated ids */
    if (leaves_match(tree, &idx, rounded)) {
        release_id_index(&idx);
        return true;
    }
    stored_by_record_t s;
    bool collected = collect_stored(tree, files, &idx, &s, err);
    release_id_index(&idx);
    if (!collected)
        return false;
    /* Equal counts and no object stored twice: every record has its object. */
    std::vector<double> scratch;
    for (int r = 0; r < data_v->obj_n; r++) {
        const obj_t* d = &data_v->obj_v[r];
        if (!same_location(&s.loc[(size_t)r * data_v->dim], d->MBR, data_v->dim, rounded))
            return record_mismatch(tree, files, s.obj[r], "has another location than in", files->loc_file, err);
        if (!same_keywords(s.keys.data() + s.key_at[r], (size_t)s.key_n[r], d->k_head, scratch))
            return record_mismatch(tree, files, s.obj[r], "has other keywords than in", files->doc_file, err);
    }
    return true;
}

/* What the leaves compared while the tree is read share. */
typedef struct leaf_check {
    id_index_t idx;
    data_t* data_v;               /* the dataset, whose records the leaves adopt */
    std::vector<uint64_t> seen; /* a bit per record, set once it is adopted */
    std::vector<double> scratch;
    kept_lists_t* kept; /* where the lists rewritten are kept; null: nowhere */
    bool ok; /* every leaf so far matched and adopted its records */
} leaf_check_t;

/* The records of a stored leaf, found and compared; false at the first
 * difference.  Looked up for all entries first, so that their scattered
 * rectangles and keyword lists load side by side. */
static bool stored_leaf_matches(const stored_leaf_t* s, leaf_check_t* c, int rec[M])
{
    const data_t* d = c->data_v;
    if (s->dim != d->dim)
        return false;
    for (int i = 0; i < s->num; i++) {
        int r = find_id(&c->idx, s->ids[i]);
        if (r < 0 || (c->seen[(size_t)r / 64] >> (r % 64) & 1) != 0)
            return false;
        c->seen[(size_t)r / 64] |= (uint64_t)1 << (r % 64);
        rec[i] = r;
        __builtin_prefetch(record_location(d, r));
        __builtin_prefetch(record_keywords(d, r));
    }
    const int ahead = 4;
    for (int i = 0; i < s->num; i++) {
        if (i + ahead < s->num)
            __builtin_prefetch(record_keywords(d, rec[i + ahead])->next);
        if (!same_location(s->rects + (size_t)i * d->dim, record_location(d, rec[i]), d->dim, false))
            return false;
        if (!same_keywords(s->keys + s->at[i], (size_t)(s->at[i + 1] - s->at[i]), record_keywords(d, rec[i]),
                           c->scratch))
            return false;
    }
    return true;
}

/* Keyword entries fetched ahead from a list's first: a list's entries
 * follow one another in the dataset's block, and most lists are shorter. */
static const int AHEAD_ENTRIES = 8;

/* Fetches ahead what the leaf's check will read, one step of the chain
 * per stage: where the records' positions are looked up, then the records'
 * marks, locations and keyword heads, then the lines of the first keyword
 * entries, which the heads point at.  Ids that give the positions skip the
 * lookup and fetch the records at once, leaving the stage after it idle. */
static void leaf_ahead(const int* ids, int num, int stage, void* ctx)
{
    static const int STEP[2][3] = {{0, 1, 2}, {1, -1, 2}}; /* by ids in order, then stage */
    leaf_check_t* c = (leaf_check_t*)ctx;
    const data_t* d = c->data_v;
    int step = STEP[c->idx.in_order ? 1 : 0][stage];
    if (!c->ok || d->key_block == NULL || step < 0)
        return;
    for (int i = 0; i < num; i++) {
        if (step == 0) {
            prefetch_id(&c->idx, ids[i]);
            continue;
        }
        int r = find_id(&c->idx, ids[i]);
        if (r < 0)
            continue;
        if (step == 1) {
            __builtin_prefetch(&c->seen[(size_t)r / 64]);
            __builtin_prefetch(record_location(d, r));
            __builtin_prefetch(record_keywords(d, r));
        } else if (const k_node_t* first = record_keywords(d, r)->next) {
            for (int e = 0; e < AHEAD_ENTRIES; e += 4)
                __builtin_prefetch(first + e);
            __builtin_prefetch(first + AHEAD_ENTRIES - 1);
        }
    }
}

/* The record's keyword list made the stored one: the same keywords,
 * ascending and distinct, in the list's first nodes; the nodes of repeats
 * stay in the dataset's block, unlinked (the dataset still counts them). */
static void take_stored_keywords(k_node_t* head, const uint32_t* keys, int key_n)
{
    k_node_t* k = head;
    for (int j = 0; j < key_n; j++) {
        k = k->next;
        k->key = keys[j];
    }
    k->next = NULL;
}

/* Whether the record's list is the stored one already, entry for entry. */
static bool holds_stored_keywords(const k_node_t* head, const uint32_t* keys, int key_n)
{
    const k_node_t* k = head->next;
    for (int j = 0; j < key_n; j++, k = k->next)
        if (k == NULL || k->key != keys[j])
            return false;
    return k == NULL;
}

/* Record r's list, as it is, added to kept. */
static void keep_list(kept_lists_t* kept, const k_node_t* head, int r)
{
    if (kept->at.empty())
        kept->at.push_back(0);
    kept->rec.push_back(r);
    for (const k_node_t* k = head->next; k != NULL; k = k->next)
        kept->keys.push_back(k->key);
    kept->at.push_back(kept->keys.size());
}

void restore_kept_lists(data_t* data_v, kept_lists_t* kept)
{
    for (size_t i = 0; i < kept->rec.size(); i++) {
        k_node_t* first = data_v->key_block[kept->rec[i]].next;
        size_t n = kept->at[i + 1] - kept->at[i];
        for (size_t j = 0; j < n; j++) {
            first[j].key = kept->keys[kept->at[i] + j];
            first[j].next = j + 1 < n ? &first[j + 1] : NULL;
        }
    }
    *kept = kept_lists_t{};
}

/* A leaf adopts the dataset's records when they match it and the dataset
 * holds its keyword lists and locations in its blocks, which give the
 * records' heads and locations without reading the records.  At the first
 * leaf that does not, the reader makes the objects from then on, and the
 * check after the read gives the verdict. */
static bool adopt_leaf(const stored_leaf_t* s, obj_t** objs, range** locs, void* ctx)
{
    leaf_check_t* c = (leaf_check_t*)ctx;
    int rec[M];
    if (c->ok)
        c->ok = c->data_v->key_block != NULL && c->data_v->MBR_block != NULL && stored_leaf_matches(s, c, rec);
    if (!c->ok)
        return false;
    data_t* d = c->data_v;
    for (int i = 0; i < s->num; i++) {
        k_node_t* head = &d->key_block[rec[i]];
        const uint32_t* keys = s->keys + s->at[i];
        int key_n = s->at[i + 1] - s->at[i];
        if (c->kept != NULL && !holds_stored_keywords(head, keys, key_n))
            keep_list(c->kept, head, rec[i]);
        take_stored_keywords(head, keys, key_n);
        objs[i] = &d->obj_v[rec[i]];
        locs[i] = d->MBR_block + (size_t)rec[i] * d->dim;
    }
    return true;
}

bool read_tree_matching_data(mem_count_t* keys_mem, IRTree_t* tree, data_t* data_v, const tree_match_files_t* files,
                             kept_lists_t* kept, mexo_error_t* err)
{
    leaf_check_t c;
    int first, second;
    if (!build_id_index(&c.idx, data_v, &first, &second))
        abort(); /* the loader has rejected repeated ids */
    c.data_v = data_v;
    c.kept = kept;
    c.seen.assign(((size_t)data_v->obj_n + 63) / 64, 0);
    c.ok = true;
    bool rounded = false;
    leaf_adopter_t adopter = {adopt_leaf, leaf_ahead, &c, data_v->obj_n};
    bool read = read_tree_adopting(keys_mem, tree, files->tree_file, &adopter, &rounded, err);
    release_id_index(&c.idx);
    if (!read)
        return false;
    /* Equal counts and every stored object a record of its own: all match. */
    if (c.ok && !rounded && tree->dim == data_v->dim && tree->obj_n == data_v->obj_n)
        return true;
    return check_tree_matches_data(tree, data_v, files, rounded, err);
}
