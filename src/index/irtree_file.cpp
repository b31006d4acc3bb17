/*
 * The tree file: the writer (with its consistency checks) and the loader,
 * which rebuilds the whole tree and new objects from the file alone.  The
 * loader checks everything it reads and stops the run with status 1 on a
 * damaged file, so a loaded tree always has in-range counts, levels,
 * positions and inverted-file words.
 *
 * Format (text; the loader reads blank-separated tokens, never lines):
 *   50 blanks, "R-Tree Information"
 *   "M m Inner-nodes Leaf-nodes Objects Dimension"      six column names
 *   32 20 inner_n leaf_n obj_n dim                      then an empty line
 *   "num level loc addr parent"                         five column names
 * then one block per node, breadth first (root, its children in entry
 * order, their children, ...); a tree without objects has no blocks:
 *   num level loc identity parent-identity              (parent 0 at the root)
 *   one identity per entry (object id in a leaf, child identity otherwise),
 *       then the labels "min" and "max"
 *   per dimension: min max of every entry, then min max of the node's
 *       covering range, with 2 decimals
 *   per inverted-file entry, ascending keyword: "keyword:" and the word of
 *       entry positions as an unsigned decimal (position k is bit 2^(31-k))
 *   "-1", then an empty line
 * Identities are the low 32 bits of a node's address in upper-case hex; the
 * loader skips them, and the object ids: loaded objects are numbered 1, 2, ...
 * in the order their leaf entries appear.
 */
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bit_operator.h"
#include "check_tree.h"
#include "globals.h"
#include "irtree.h"
#include "k_list.h"

/* Messages of the writer and the loader. */
#define MSG_CANNOT_CREATE "Cannot create Save_File.\n"
#define MSG_RECT_MISMATCH "The %i'th child's rectangle differs from its entries' cover in dimension %i.\n"
#define MSG_CHILD_LOC "The %i'th child's loc is wrong.\n"
#define MSG_CHILD_LEVEL "The %i'th child's level is wrong.\n"
#define MSG_INNER_N "Inconsistent inner_n info!"
#define MSG_LEAF_N "Inconsistent leaf_n info!"
#define MSG_CANNOT_OPEN "The ir_tree_f cannot open."
#define MSG_READ_LEAF_N "Leaf node number inconsistency.."
#define MSG_READ_INNER_N "Inner node number inconsistency.."
#define MSG_READ_OBJ_N "Object number inconsistency.."

static const int TREE_TITLE_PAD = 50;   /* blanks before the title */
static const int TREE_HEADER_WORDS = 8; /* title words and column names */
static const int TREE_TABLE_WORDS = 5;  /* node-table column names */
static const int TREE_MAX_DIM = 1000;   /* bounds the rectangles one node line allocates */
static const int TREE_TOKEN_LEN = 64;   /* longest token the loader accepts */
static const int COORD_FIELD = 8;       /* width of a written coordinate */
static const int COORD_BUF = 64;        /* holds "%.2f" of any float: FLT_MAX has 39 digits */

/* ---------------------------------------------------------------- writer */

static unsigned int node_identity(node_t* node_v)
{
    return (unsigned int)(uintptr_t)node_v;
}

/* Writes one min/max pair; a blank first when the previous pair's max filled
 * its whole field, so the two values stay separate tokens. */
static bool print_pair(FILE* fp, float lo, float hi, bool sep)
{
    char lo_s[COORD_BUF], hi_s[COORD_BUF];
    snprintf(lo_s, sizeof lo_s, "%.2f", lo);
    int hi_len = snprintf(hi_s, sizeof hi_s, "%.2f", hi);
    if (sep)
        fputc(' ', fp);
    /* Same text as "%-8.2f  %-8.2f", with the width of max known. */
    fprintf(fp, "%-8s  %-8s", lo_s, hi_s);
    return hi_len >= COORD_FIELD;
}

static void print_node_line(node_t* node_v, FILE* fp)
{
    unsigned int parent_id = node_v->parent ? node_identity(node_v->parent) : 0;
    fprintf(fp, "%-4i  %-4i    %-4i%-12X      %-8X\n", node_v->num, node_v->level, node_v->loc,
            node_identity(node_v), parent_id);
}

static void print_entry_line(node_t* node_v, FILE* fp)
{
    for (int i = 0; i < node_v->num; i++) {
        if (node_v->level == 0)
            fprintf(fp, "%-18i", ((obj_t*)node_v->child[i])->id);
        else
            fprintf(fp, "%-18X", node_identity((node_t*)node_v->child[i]));
    }
    fprintf(fp, "%-8s  %-8s\n", "min", "max");
}

/* The rectangle the parent stores for node_v, or null for the root (or for a
 * node whose recorded position is out of the parent's range). */
static range* parent_MBR(node_t* node_v)
{
    node_t* p = node_v->parent;
    if (p == NULL || node_v->loc < 0 || node_v->loc >= p->num)
        return NULL;
    return p->MBRs[node_v->loc];
}

static void print_rect_lines(node_t* node_v, FILE* fp)
{
    range* stored = parent_MBR(node_v);
    for (int j = 0; j < IRTree_v.dim; j++) {
        bool sep = false;
        float lo = 0, hi = 0;
        for (int i = 0; i < node_v->num; i++) {
            range r = node_v->MBRs[i][j];
            sep = print_pair(fp, r.min, r.max, sep);
            if (i == 0 || r.min < lo)
                lo = r.min;
            if (i == 0 || r.max > hi)
                hi = r.max;
        }
        print_pair(fp, lo, hi, sep);
        fputc('\n', fp);
        if (stored != NULL && (stored[j].min != lo || stored[j].max != hi))
            fprintf(stderr, MSG_RECT_MISMATCH, node_v->loc + 1, j + 1);
    }
}

void print_IF(node_t* node_v, FILE* fp, int p_tag)
{
    (void)p_tag; /* 2, the word as one unsigned decimal, is the only form */
    bst_node_t* x = node_v->bst_v->root;
    int tag = 0;
    if (x != NULL) {
        while (get_next_in_order(x, tag)) {
            fprintf(fp, "%.0lf:\t%u\n", x->key, x->p_list);
            if (!in_order_sub(x, tag))
                break;
        }
    }
    fprintf(fp, "-1\n");
}

/* First-in first-out queue of nodes; grows as needed. */
typedef struct node_queue {
    node_t** item; /* queued nodes */
    int head;      /* next to take */
    int rear;      /* next free slot */
    int size;      /* slots allocated */
} node_queue_t;

static void queue_put(node_queue_t* q, node_t* node_v)
{
    if (q->rear == q->size) {
        q->size = q->size ? 2 * q->size : 64;
        q->item = (node_t**)realloc(q->item, q->size * sizeof(node_t*));
    }
    q->item[q->rear++] = node_v;
}

static node_t* queue_take(node_queue_t* q)
{
    return q->head < q->rear ? q->item[q->head++] : NULL;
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

bool print_and_check_tree(int o_tag, const char* tree_file)
{
    FILE* fp = stdout;
    if (o_tag == 1) {
        fp = fopen(tree_file, "w");
        if (fp == NULL) {
            fprintf(stderr, MSG_CANNOT_CREATE);
            exit(1);
        }
    }
    fprintf(fp, "%*s%s\n", TREE_TITLE_PAD, "", "R-Tree Information");
    fprintf(fp, "M\tm\tInner-nodes\tLeaf-nodes\tObjects\tDimension\n");
    fprintf(fp, "%i\t%i\t%i\t\t\t%i\t\t%i\t%i\n\n", M, m, IRTree_v.inner_n, IRTree_v.leaf_n,
            IRTree_v.obj_n, IRTree_v.dim);
    fprintf(fp, "num   level   loc addr              parent\n");

    /* A tree without objects is the header alone, and has nothing to check. */
    if (IRTree_v.obj_n > 0 && IRTree_v.root != NULL) {
        node_queue_t q = {NULL, 0, 0, 0};
        int inner_cnt = 0, leaf_cnt = 0;
        queue_put(&q, IRTree_v.root);
        node_t* node_v;
        while ((node_v = queue_take(&q)) != NULL) {
            if (node_v->level == 0)
                leaf_cnt++;
            else
                inner_cnt++;
            print_node_line(node_v, fp);
            print_entry_line(node_v, fp);
            print_rect_lines(node_v, fp);
            print_IF(node_v, fp, 2);
            if (node_v->level > 0)
                check_children(node_v, &q);
            fprintf(fp, "\n");
        }
        free(q.item);
        if (inner_cnt != IRTree_v.inner_n)
            puts(MSG_INNER_N);
        if (leaf_cnt != IRTree_v.leaf_n)
            puts(MSG_LEAF_N);
    }
    if (fp != stdout)
        fclose(fp);
    else
        fflush(fp);
#ifndef NDEBUG
    /* Debug builds also run the whole-tree check; a finding is reported and
     * writing has gone on, as with the checks above. */
    if (IRTree_v.root != NULL)
        report_tree_check(o_tag == 1 ? tree_file : "IR-tree");
#endif
    return true;
}

/* ---------------------------------------------------------------- loader */

/* Token stream over the tree file, with the place reached for messages. */
typedef struct tree_reader {
    FILE* fp;                  /* the open file */
    const char* path;          /* its name */
    int node_no;               /* 1-based breadth-first number of the node being read */
    char tok[TREE_TOKEN_LEN];  /* the token just read */
} tree_reader_t;

static void tree_fail(tree_reader_t* r, const char* fmt, ...)
{
    va_list ap;
    fprintf(stderr, "Damaged tree file %s", r->path);
    if (r->node_no > 0)
        fprintf(stderr, ", node %d", r->node_no);
    fprintf(stderr, ": ");
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fprintf(stderr, "\n");
    exit(1);
}

static bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/* Reads the next blank-separated token; false at the end of the file.  The
 * program is single-threaded, so the unlocked getc serves. */
static bool next_token(tree_reader_t* r)
{
    int c;
    do
        c = getc_unlocked(r->fp);
    while (c != EOF && is_blank(c));
    if (c == EOF)
        return false;
    int len = 0;
    while (c != EOF && !is_blank(c)) {
        if (len == TREE_TOKEN_LEN - 1) {
            r->tok[len] = '\0';
            tree_fail(r, "token \"%.20s...\" is too long", r->tok);
        }
        r->tok[len++] = (char)c;
        c = getc_unlocked(r->fp);
    }
    r->tok[len] = '\0';
    return true;
}

static void need_token(tree_reader_t* r, const char* what)
{
    if (!next_token(r))
        tree_fail(r, "the file ends inside %s", what);
}

static void skip_tokens(tree_reader_t* r, int n, const char* what)
{
    for (int i = 0; i < n; i++)
        need_token(r, what);
}

static int parse_int(tree_reader_t* r, const char* what)
{
    char* end;
    errno = 0;
    long v = strtol(r->tok, &end, 10);
    if (end == r->tok || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        tree_fail(r, "%s \"%s\" is not an integer", what, r->tok);
    return (int)v;
}

static int read_int(tree_reader_t* r, const char* what)
{
    need_token(r, what);
    return parse_int(r, what);
}

static float read_float(tree_reader_t* r, const char* what)
{
    need_token(r, what);
    char* end;
    /* "nan" and "inf" convert: the writer prints them for such coordinates. */
    float v = strtof(r->tok, &end);
    if (end == r->tok || *end != '\0')
        tree_fail(r, "%s \"%s\" is not a number", what, r->tok);
    return v;
}

static unsigned int read_word(tree_reader_t* r)
{
    need_token(r, "an inverted-file entry");
    char* end;
    errno = 0;
    unsigned long v = strtoul(r->tok, &end, 10);
    if (r->tok[0] < '0' || r->tok[0] > '9' || *end != '\0' || errno != 0 || v > UINT32_MAX)
        tree_fail(r, "inverted-file word \"%s\" is not an unsigned 32-bit number", r->tok);
    return (unsigned int)v;
}

/* Parses "keyword:" in the token; false for the terminator -1. */
static bool parse_keyword(tree_reader_t* r, double& key)
{
    char* end;
    key = strtod(r->tok, &end);
    if (end == r->tok || !std::isfinite(key))
        tree_fail(r, "keyword \"%s\" is not a number", r->tok);
    if (*end == '\0' && key == -1)
        return false;
    if (*end != ':')
        tree_fail(r, "keyword line \"%s\" lacks its colon", r->tok);
    if (end[1] != '\0')
        tree_fail(r, "keyword line \"%s\" has text after its colon", r->tok);
    if (key < 0 || key != floor(key))
        tree_fail(r, "keyword \"%s\" is not a non-negative integer", r->tok);
    return true;
}

/* Reads the inverted-file lines up to the terminator or the end of the file.
 * Keywords must ascend strictly and words may only set positions 0..num-1. */
static void read_IF(tree_reader_t* r, node_t* node_v)
{
    unsigned int allowed = node_v->num == 0 ? 0u : ~0u << (M - node_v->num);
    bst_node_t** entry = NULL;
    int entry_n = 0, entry_size = 0;
    double key, last_key = -1;
    while (next_token(r) && parse_keyword(r, key)) {
        if (entry_n > 0 && key <= last_key)
            tree_fail(r, "keyword %.0f does not follow %.0f in ascending order", key, last_key);
        unsigned int word = read_word(r);
        if ((word & ~allowed) != 0)
            tree_fail(r, "word %u of keyword %.0f sets a position at or beyond the node's %d entries",
                      word, key, node_v->num);
        if (entry_n == entry_size) {
            entry_size = entry_size ? 2 * entry_size : 64;
            entry = (bst_node_t**)realloc(entry, entry_size * sizeof(bst_node_t*));
        }
        bst_node_t* x = (bst_node_t*)calloc(1, sizeof(bst_node_t));
        x->key = key;
        x->p_list = word;
        entry[entry_n++] = x;
        /* A loaded entry is counted as 8, not as a built one. */
        tree_mem_add(8);
        last_key = key;
    }
    insert_IF_balanced(node_v->bst_v, entry, 0, entry_n - 1);
    free(entry);
}

/* Reads one node block into the empty node node_v.  The root may be missing
 * (a file holding the header only): false then, and the root stays an empty
 * leaf.  Any other node must sit at level parent_level - 1 and position slot. */
static bool read_node(tree_reader_t* r, node_t* node_v, int parent_level, int slot)
{
    bool is_root = parent_level < 0;
    if (!next_token(r)) {
        if (is_root)
            return false;
        tree_fail(r, "the file ends before this node's block");
    }
    int num = parse_int(r, "the entry count");
    int level = read_int(r, "the level");
    int loc = read_int(r, "the position");
    if (num < 0 || num > M)
        tree_fail(r, "entry count %d is out of range 0..%d", num, M);
    if (is_root ? level < 0 : level != parent_level - 1)
        tree_fail(r, "level %d is out of range (parent level %d)", level, parent_level);
    if (loc != (is_root ? 0 : slot))
        tree_fail(r, "position %d is out of range (slot %d in its parent)", loc, is_root ? 0 : slot);
    node_v->num = num;
    node_v->level = level;
    node_v->loc = loc;
    skip_tokens(r, num + 4, "the node's entry line");
    for (int i = 0; i < num; i++)
        node_v->MBRs[i] = (range*)calloc(IRTree_v.dim, sizeof(range));
    for (int j = 0; j < IRTree_v.dim; j++) {
        for (int i = 0; i < num; i++) {
            node_v->MBRs[i][j].min = read_float(r, "the node's rectangles");
            node_v->MBRs[i][j].max = read_float(r, "the node's rectangles");
        }
        read_float(r, "the node's rectangles");
        read_float(r, "the node's rectangles");
    }
    read_IF(r, node_v);
    return true;
}

obj_t* const_obj(node_t* node_v, int loc, int& id_cnt)
{
    obj_t* obj_v = (obj_t*)calloc(1, sizeof(obj_t));
    obj_v->id = id_cnt++;
    obj_v->MBR = node_v->MBRs[loc];
    obj_v->k_head = (k_node_t*)calloc(1, sizeof(k_node_t));
    k_node_t* tail = obj_v->k_head;
    bst_node_t* x = node_v->bst_v->root;
    int tag = 0;
    if (x == NULL)
        return obj_v;
    while (get_next_in_order(x, tag)) {
        if (get_k_bit(x->p_list, loc) == 1)
            add_keyword_entry(tail, x->key);
        if (!in_order_sub(x, tag))
            break;
    }
    return obj_v;
}

/* A node just read: a leaf gets its objects, an inner node waits its turn. */
static void place_node(node_t* node_v, node_queue_t* q, int& id_cnt)
{
    if (node_v->level == 0) {
        for (int i = 0; i < node_v->num; i++)
            node_v->child[i] = const_obj(node_v, i, id_cnt);
        IRTree_v.leaf_n++;
        IRTree_v.obj_n += node_v->num;
    } else {
        queue_put(q, node_v);
        IRTree_v.inner_n++;
    }
}

void read_tree(const char* ir_tree_f)
{
    FILE* fp = fopen(ir_tree_f, "r");
    if (fp == NULL) {
        puts(MSG_CANNOT_OPEN);
        exit(1);
    }
    tree_reader_t r;
    r.fp = fp;
    r.path = ir_tree_f;
    r.node_no = 0;
    skip_tokens(&r, TREE_HEADER_WORDS, "the header");
    read_int(&r, "the header's M");
    read_int(&r, "the header's m");
    int inner_n = read_int(&r, "the header's inner-node count");
    int leaf_n = read_int(&r, "the header's leaf count");
    int obj_n = read_int(&r, "the header's object count");
    int dim = read_int(&r, "the header's dimension");
    if (dim < 1 || dim > TREE_MAX_DIM)
        tree_fail(&r, "dimension %d is out of range 1..%d", dim, TREE_MAX_DIM);
    skip_tokens(&r, TREE_TABLE_WORDS, "the header");

    ini_tree();
    IRTree_v.dim = dim;
    IRTree_v.leaf_n = 0;
    int id_cnt = 1;
    node_queue_t q = {NULL, 0, 0, 0};
    r.node_no = 1;
    read_node(&r, IRTree_v.root, -1, 0);
    place_node(IRTree_v.root, &q, id_cnt);
    node_t* c;
    while ((c = queue_take(&q)) != NULL) {
        for (int i = 0; i < c->num; i++) {
            node_t* child;
            CreateNode(child);
            r.node_no++;
            c->child[i] = child;
            read_node(&r, child, c->level, i);
            child->parent = c;
            place_node(child, &q, id_cnt);
        }
    }
    free(q.item);
    if (IRTree_v.leaf_n != leaf_n)
        puts(MSG_READ_LEAF_N);
    if (IRTree_v.inner_n != inner_n)
        puts(MSG_READ_INNER_N);
    if (IRTree_v.obj_n != obj_n)
        puts(MSG_READ_OBJ_N);
    fclose(fp);
    assert(report_tree_check(ir_tree_f));
}
