/*
 * Writing the tree file: the tree breadth first, in the format described in
 * tree_file_read.h, checking as it goes that every child sits at its parent's
 * level less one and at its own slot, that inner rectangles cover their
 * entries and that the node counts agree with the tree's.  A finding is
 * reported and writing goes on; only a file that cannot be made or written ends the run.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check_tree.h"
#include "digits.h"
#include "irtree.h"
#include "node_queue.h"
#include "text_file.h"
#include "tree_file_write.h"

/* Messages of the writer. */
#define MSG_CANNOT_CREATE "Cannot create Save_File %s: %s." /* the file, the reason */
#define MSG_RECT_MISMATCH "The %i'th child's rectangle differs from its entries' cover in dimension %i.\n"
#define MSG_CHILD_LOC "The %i'th child's loc is wrong.\n"
#define MSG_CHILD_LEVEL "The %i'th child's level is wrong.\n"
#define MSG_INNER_N "Inconsistent inner_n info!"
#define MSG_LEAF_N "Inconsistent leaf_n info!"

static const int TREE_TITLE_PAD = 50;   /* blanks before the title */
static const int COORD_FIELD = 8;       /* width of a written coordinate */
static const int NODE_FIELD = 4;        /* width of num, level and loc on the node line */
static const int ENTRY_FIELD = 18;      /* width of an entry identity */

static unsigned int node_identity(node_t* node_v)
{
    return (unsigned int)(uintptr_t)node_v;
}

/* Writes one min/max pair; a blank first when the previous pair's max filled
 * its whole field, so the two values stay separate tokens. */
static bool print_pair(out_file_t* o, float lo, float hi, bool sep)
{
    char lo_s[FLOAT_TEXT_MAX], hi_s[FLOAT_TEXT_MAX];
    int lo_len = float_text(lo, lo_s);
    int hi_len = float_text(hi, hi_s);
    if (sep)
        out_char(o, ' ');
    /* Same text as "%-8s  %-8s". */
    out_field(o, lo_s, (size_t)lo_len, COORD_FIELD);
    out_bytes(o, "  ", 2);
    out_field(o, hi_s, (size_t)hi_len, COORD_FIELD);
    return hi_len >= COORD_FIELD;
}

/* "%-4i  %-4i    %-4i%-12X      %-8X\n" */
static void print_node_line(node_t* node_v, out_file_t* o)
{
    unsigned int parent_id = node_v->parent ? node_identity(node_v->parent) : 0;
    out_int_field(o, node_v->num, NODE_FIELD);
    out_bytes(o, "  ", 2);
    out_int_field(o, node_v->level, NODE_FIELD);
    out_bytes(o, "    ", 4);
    out_int_field(o, node_v->loc, NODE_FIELD);
    out_hex_field(o, node_identity(node_v), 12);
    out_bytes(o, "      ", 6);
    out_hex_field(o, parent_id, 8);
    out_char(o, '\n');
}

static void print_entry_line(node_t* node_v, out_file_t* o)
{
    for (int i = 0; i < node_v->num; i++) {
        if (node_v->level == 0)
            out_int_field(o, ((obj_t*)node_v->child[i])->id, ENTRY_FIELD);
        else
            out_hex_field(o, node_identity((node_t*)node_v->child[i]), ENTRY_FIELD);
    }
    out_str(o, "min       max     \n");
}

static void print_rect_lines(node_t* node_v, out_file_t* o)
{
    range* stored = parent_MBR(node_v);
    for (int j = 0; j < node_v->dim; j++) {
        bool sep = false;
        float lo = 0, hi = 0;
        for (int i = 0; i < node_v->num; i++) {
            range r = node_v->MBRs[i][j];
            sep = print_pair(o, r.min, r.max, sep);
            if (i == 0 || r.min < lo)
                lo = r.min;
            if (i == 0 || r.max > hi)
                hi = r.max;
        }
        print_pair(o, lo, hi, sep);
        out_char(o, '\n');
        if (stored != NULL && (stored[j].min != lo || stored[j].max != hi))
            fprintf(stderr, MSG_RECT_MISMATCH, node_v->loc + 1, j + 1);
    }
}

/* "%.0lf:\t%u\n" per entry in key order, then the terminator.  Keywords are
 * whole numbers, so the integer text is the "%.0lf" text. */
static void print_IF(node_t* node_v, out_file_t* o)
{
    for (int i = 0; i < node_v->if_n; i++) {
        const IF_entry_t& x = node_v->if_v[i];
        out_uint(o, x.key);
        out_bytes(o, ":\t", 2);
        out_uint(o, x.word);
        out_char(o, '\n');
    }
    out_bytes(o, "-1\n", 3);
}


static void check_children(node_t* node_v, node_queue_t* q)
{
    for (int i = 0; i < node_v->num; i++) {
        node_t* child = (node_t*)node_v->child[i];
        queue_put(q, child);
        if (child->loc != i)
            fprintf(stderr, MSG_CHILD_LOC, i + 1);
        if (child->level != node_v->level - 1)
            fprintf(stderr, MSG_CHILD_LEVEL, i + 1);
    }
}

static void print_header(const IRTree_t* tree, out_file_t* o)
{
    char line[160];
    snprintf(line, sizeof line, "%*s%s\n", TREE_TITLE_PAD, "", "R-Tree Information");
    out_str(o, line);
    out_str(o, "M\tm\tInner-nodes\tLeaf-nodes\tObjects\tDimension\n");
    snprintf(line, sizeof line, "%i\t%i\t%i\t\t\t%i\t\t%i\t%i\n\n", M, m, tree->inner_n, tree->leaf_n,
             tree->obj_n, tree->dim);
    out_str(o, line);
    out_str(o, "num   level   loc addr              parent\n");
}

bool print_and_check_tree(const IRTree_t* tree, int o_tag, const char* tree_file, mexo_error_t* err)
{
    out_file_t o;
    if (o_tag != 1)
        out_attach(&o, stdout, "standard output");
    else if (!out_open_replacing(&o, tree_file))
        return error_set(err, ERR_WRITE, MSG_CANNOT_CREATE, tree_file, strerror(errno));
    print_header(tree, &o);

    /* A tree without objects is the header alone, and has nothing to check. */
    if (tree->obj_n > 0 && tree->root != NULL) {
        node_queue_t q = {NULL, 0, 0, 0};
        int inner_cnt = 0, leaf_cnt = 0;
        queue_put(&q, tree->root);
        node_t* node_v;
        while ((node_v = queue_take(&q)) != NULL) {
            /* Starts loading, one node ahead, what writing entries reads
             * outside the node's arrays and finds scattered in memory: a
             * leaf's objects (their ids) and every entry's rectangle.  (In
             * a function of its own, a call with no other effect, the
             * compiler drops it.) */
            const node_t* ahead = q.head < q.rear ? q.item[q.head] : NULL;
            for (int i = 0; ahead != NULL && i < ahead->num; i++) {
                if (ahead->level == 0)
                    __builtin_prefetch(ahead->child[i]);
                __builtin_prefetch(ahead->MBRs[i]);
            }
            if (node_v->level == 0)
                leaf_cnt++;
            else
                inner_cnt++;
            print_node_line(node_v, &o);
            print_entry_line(node_v, &o);
            print_rect_lines(node_v, &o);
            print_IF(node_v, &o);
            if (node_v->level > 0)
                check_children(node_v, &q);
            out_char(&o, '\n');
        }
        free(q.item);
        if (!out_close(&o, err))
            return false;
        if (inner_cnt != tree->inner_n)
            puts(MSG_INNER_N);
        if (leaf_cnt != tree->leaf_n)
            puts(MSG_LEAF_N);
    } else if (!out_close(&o, err)) {
        return false;
    }
#ifndef NDEBUG
    /* Debug builds also run the whole-tree check; a finding is reported and
     * writing has gone on, as with the checks above. */
    if (tree->root != NULL)
        report_tree_check(tree, o_tag == 1 ? tree_file : "IR-tree");
#endif
    return true;
}
