/*
 * A loaded tree against the dataset of the run: the same dimension and
 * number of objects, and every stored object present in the dataset under
 * its id, once, with the same keywords (as a set) and the same location, or
 * its 2-decimal rounding for a file written with 2 decimals.  Any difference
 * ends the run with status 1 before an output file is written.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "id_index.h"
#include "irtree.h"
#include "tree_match.h"

/* Where the object being compared sits, for messages. */
typedef struct tree_place {
    const char* tree_file; /* the tree file's name */
    int node_no;           /* 1-based breadth-first number of the leaf */
    int entry;             /* 1-based entry of the leaf */
} tree_place_t;

[[noreturn]] static void mismatch(const tree_place_t* at, int id, const char* what, const char* file)
{
    fprintf(stderr, "%s: node %d, entry %d: object %d %s %s.\n", at->tree_file, at->node_no, at->entry, id, what,
            file);
    exit(1);
}

/* v as the old writer stored it, "%.2f", read back. */
static float two_decimal(float v)
{
    char s[64];
    snprintf(s, sizeof s, "%.2f", v);
    return strtof(s, NULL);
}

static bool same_location(const obj_t* stored, const obj_t* data_obj, int dim, bool rounded)
{
    for (int j = 0; j < dim; j++) {
        float want = rounded ? two_decimal(data_obj->MBR[j].min) : data_obj->MBR[j].min;
        if (stored->MBR[j].min != want || stored->MBR[j].max != want)
            return false;
    }
    return true;
}

/* The stored keywords ascend without repeats; the dataset's are in file
 * order with repeats. */
static bool same_keywords(const obj_t* stored, const obj_t* data_obj, std::vector<double>& scratch)
{
    scratch.clear();
    for (k_node_t* k = data_obj->k_head->next; k != NULL; k = k->next)
        scratch.push_back(k->key);
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    size_t n = 0;
    for (k_node_t* k = stored->k_head->next; k != NULL; k = k->next, n++)
        if (n == scratch.size() || k->key != scratch[n])
            return false;
    return n == scratch.size();
}

static void match_leaf(node_t* leaf, tree_place_t* at, const tree_match_files_t* files, const id_index_t* idx,
                       std::vector<char>& seen, bool rounded, std::vector<double>& scratch)
{
    const data_t* d = idx->data_v;
    for (int i = 0; i < leaf->num; i++) {
        const obj_t* o = (const obj_t*)leaf->child[i];
        at->entry = i + 1;
        int rec = find_id(idx, o->id);
        if (rec < 0)
            mismatch(at, o->id, "is not in", files->loc_file);
        if (seen[rec])
            mismatch(at, o->id, "is stored twice, but is once in", files->loc_file);
        seen[rec] = 1;
        if (!same_location(o, &d->obj_v[rec], d->dim, rounded))
            mismatch(at, o->id, "has another location than in", files->loc_file);
        if (!same_keywords(o, &d->obj_v[rec], scratch))
            mismatch(at, o->id, "has other keywords than in", files->doc_file);
    }
}

void check_tree_matches_data(const data_t* data_v, const tree_match_files_t* files, bool rounded)
{
    if (IRTree_v.dim != data_v->dim) {
        fprintf(stderr, "%s: the tree has dimension %d, but dim is %d.\n", files->tree_file, IRTree_v.dim,
                data_v->dim);
        exit(1);
    }
    if (IRTree_v.obj_n != data_v->obj_n) {
        fprintf(stderr, "%s: the tree holds %d objects, but obj_n is %d.\n", files->tree_file, IRTree_v.obj_n,
                data_v->obj_n);
        exit(1);
    }
    id_index_t idx;
    int first, second;
    if (!build_id_index(&idx, data_v, &first, &second))
        abort(); /* the loader has rejected repeated ids */
    std::vector<char> seen((size_t)data_v->obj_n, 0);
    std::vector<double> scratch;
    std::vector<node_t*> level{IRTree_v.root}, next;
    tree_place_t at = {files->tree_file, 0, 0};
    /* Breadth first, numbering nodes as the file does. */
    while (!level.empty()) {
        next.clear();
        for (node_t* n : level) {
            at.node_no++;
            if (n->level == 0)
                match_leaf(n, &at, files, &idx, seen, rounded, scratch);
            else
                next.insert(next.end(), (node_t**)n->child, (node_t**)n->child + n->num);
        }
        level.swap(next);
    }
    release_id_index(&idx);
}
