/*
 * Loading the tree file: the whole tree and its objects rebuilt from the
 * file alone (format in tree_file_read.h).  The loader checks everything it
 * reads and refuses a damaged file with an error, so a loaded tree always
 * has in-range counts, levels, positions and inverted-file words, and
 * agrees with its own header.  A finding deep in the parse unwinds to the
 * entry point (tree_damaged, never seen outside this file), which releases
 * the part of the tree read so far and returns the error.
 */
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "alloc.h"
#include "check_tree.h"
#include "digits.h"
#include "irtree.h"
#include "loaded_leaf.h"
#include "node_queue.h"
#include "text_file.h"
#include "tree_blocks.h"
#include "tree_file_read.h"

/* Messages of the loader. */
#define MSG_CANNOT_OPEN "The ir_tree_f cannot open: %s: %s." /* the file, the reason */

static const int SIZE_LOADED_IF_ENTRY = 8; /* a loaded inverted-file entry's charge, not SIZE_BST_NODE */
static const int TREE_HEADER_WORDS = 8; /* title words and column names */
static const int TREE_TABLE_WORDS = 5;  /* node-table column names */
static const int TREE_HEADER_TOKENS = TREE_HEADER_WORDS + 6 + TREE_TABLE_WORDS; /* with the six counts */
static const int TREE_MAX_DIM = 1000;   /* bounds the rectangles one node line allocates */
static const int TOKEN_SHOWN = 40;      /* characters of a bad token quoted in a message */
/* The largest keyword id: the dataset loader's limit (see data_load.cpp). */
static const long KEYWORD_MAX = INT_MAX - 1L;

struct read_scratch;

/* Token cursor over the file's text, with the place reached for messages. */
typedef struct tree_reader {
    const char* at;      /* next unread byte */
    const char* end;     /* end of the text */
    const char* path;    /* the file's name */
    int node_no;         /* 1-based breadth-first number of the node being read */
    const char* tok;     /* the token just read */
    size_t tok_len;      /* its length */
    bool two_decimals;   /* every coordinate so far was written with 2 decimals */
    const leaf_adopter_t* adopter; /* offered each leaf's objects before the reader makes them; may be null */
    text_buf_t* text;    /* the streamed text read, told how far the reader is; null for a head */
    node_queue_t queue;  /* inner nodes whose children are still to be read */
    mexo_error_t* err;   /* filled by the first finding */
    IRTree_t* tree;      /* the tree being read */
    struct read_scratch* scratch; /* the read's buffers, reused from node to node; null for a head */
    char shown[TOKEN_SHOWN + 8];  /* the token just read as a message quotes it */
} tree_reader_t;

/* Thrown once r->err is filled; caught by the entry points of this file. */
struct tree_damaged {};

[[noreturn]] static void tree_fail(tree_reader_t* r, const char* fmt, ...)
{
    char what[ERROR_MESSAGE_MAX];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
    if (r->node_no > 0)
        error_set(r->err, ERR_INPUT, "Damaged tree file %s, node %d: %s.", r->path, r->node_no, what);
    else
        error_set(r->err, ERR_INPUT, "Damaged tree file %s: %s.", r->path, what);
    throw tree_damaged();
}

/* The token just read, quoted for a message ("..." after a long one's
 * start), in the reader's own buffer. */
static const char* shown(tree_reader_t* r)
{
    char* s = r->shown;
    size_t n = 0;
    for (size_t i = 0; i < r->tok_len && n < (size_t)TOKEN_SHOWN; i++)
        s[n++] = r->tok[i] == '\0' ? '?' : r->tok[i];
    if (r->tok_len > (size_t)TOKEN_SHOWN)
        s[n++] = '.', s[n++] = '.', s[n++] = '.';
    s[n] = '\0';
    return s;
}

static bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/* Blanks from p on; the NUL after the text ends them. */
static const char* after_blanks(const char* p)
{
    while (is_blank(*p))
        p++;
    return p;
}

/* The end of the run of spaces at p, measured eight bytes at a time: the
 * first byte that is no space is the lowest non-zero byte of the bytes less
 * their spaces.  For the long runs that pad fields. */
static const char* after_spaces(const char* p)
{
    static const uint64_t EIGHT_SPACES = 0x2020202020202020ULL;
    uint64_t x;
    while ((x = load_8_bytes(p) ^ EIGHT_SPACES) == 0)
        p += 8;
    return p + __builtin_ctzll(x) / 8;
}

/* Reads the next blank-separated token; false at the end of the file.  A NUL
 * byte is part of a token, so it never parses as a number or label. */
static bool next_token(tree_reader_t* r)
{
    const char* p = after_blanks(r->at);
    if (p == r->end) {
        r->at = p;
        return false;
    }
    const char* t = p;
    while (p < r->end && !is_blank(*p))
        p++;
    r->tok = t;
    r->tok_len = (size_t)(p - t);
    r->at = p;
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

static bool token_is(tree_reader_t* r, const char* word)
{
    return r->tok_len == strlen(word) && memcmp(r->tok, word, r->tok_len) == 0;
}

/* The whole token as a decimal integer in [lo, hi]. */
template <typename T>
static bool parse_whole(tree_reader_t* r, T& v)
{
    auto res = std::from_chars(r->tok, r->tok + r->tok_len, v);
    return res.ec == std::errc() && res.ptr == r->tok + r->tok_len;
}

static int parse_int(tree_reader_t* r, const char* what)
{
    int v;
    if (!parse_whole(r, v))
        tree_fail(r, "%s \"%s\" is not an integer", what, shown(r));
    return v;
}

static int read_int(tree_reader_t* r, const char* what)
{
    need_token(r, what);
    return parse_int(r, what);
}

/* "-ddd.dd": the form of every coordinate in files written before exact
 * coordinates. */
static bool has_two_decimals(const char* s, size_t n)
{
    size_t i = s[0] == '-' ? 1 : 0;
    size_t digits = i;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        i++;
    return i > digits && n == i + 3 && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9' && s[i + 2] >= '0' &&
           s[i + 2] <= '9';
}

/* std::from_chars, for floats by read_float's shorter way. */
template <typename T>
static std::from_chars_result number_at(const char* p, const char* end, T& v)
{
    return std::from_chars(p, end, v);
}

static std::from_chars_result number_at(const char* p, const char* end, float& v) { return read_float(p, end, v); }

/* The next token taken as a number in one pass, then, unless suffix is
 * NUL, the character suffix: true when that is the whole token.  Otherwise
 * the cursor stays where it was, and the caller takes the token again with
 * next_token to say what is wrong with it. */
template <typename T>
static bool next_number(tree_reader_t* r, T& v, char suffix)
{
    const char* p = after_blanks(r->at);
    auto res = number_at(p, r->end, v);
    const char* q = res.ptr;
    if (res.ec != std::errc() || q == p)
        return false;
    if (suffix != '\0') {
        if (q == r->end || *q != suffix)
            return false;
        q++;
    }
    if (q < r->end && !is_blank(*q))
        return false;
    r->tok = p;
    r->tok_len = (size_t)(q - p);
    r->at = q;
    return true;
}

static float read_coord(tree_reader_t* r)
{
    float v;
    if (!next_number(r, v, '\0')) {
        need_token(r, "the node's rectangles");
        if (!parse_whole(r, v))
            tree_fail(r, "coordinate \"%s\" is not a finite number", shown(r));
    }
    if (!std::isfinite(v))
        tree_fail(r, "coordinate \"%s\" is not a finite number", shown(r));
    if (r->two_decimals && !has_two_decimals(r->tok, r->tok_len))
        r->two_decimals = false;
    return v;
}

/* The coordinate after the one just read, which is v: a text the same as
 * that one's (an object's point, whose min and max are one) is v again
 * without reading it, the checks being the same for the same text. */
static float read_coord_after(tree_reader_t* r, float v)
{
    const char* p = after_blanks(r->at);
    size_t n = r->tok_len;
    if (n <= 16 && memcmp(p, r->tok, n) == 0 && is_blank(p[n])) {
        r->tok = p;
        r->at = p + n;
        return v;
    }
    return read_coord(r);
}

static unsigned int read_word(tree_reader_t* r, long key)
{
    unsigned int v;
    if (next_number(r, v, '\0'))
        return v;
    need_token(r, "an inverted-file entry");
    if (!parse_whole(r, v))
        tree_fail(r, "the word \"%s\" of keyword %ld is not an unsigned 32-bit number", shown(r), key);
    return v;
}

/* The bytes from s up to the next newline, when one comes within 32 bytes;
 * 32 otherwise.  Loads 32 bytes at s. */
static inline int line_length(const char* s)
{
#ifdef __SSE2__
    const __m128i nl = _mm_set1_epi8('\n');
    unsigned a = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)s), nl));
    unsigned b = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(s + 16)), nl));
    return __builtin_ctzll((uint64_t)a | (uint64_t)b << 16 | (uint64_t)1 << 32);
#else
    int n = 0;
    while (n < 32 && s[n] != '\n')
        n++;
    return n;
#endif
}

/* An inverted-file line as the writer writes it, from the newline before
 * it: a keyword of at most seven digits, ":", a tab, then a word of at most
 * ten digits below 2^32, then a newline.  p moves to that newline; false,
 * p unmoved, for anything else (the terminator, longer numbers, other
 * blanks, a damaged line), which the general reading then takes with its
 * checks and messages.  The next line's place comes from one search for
 * its newline, and the field lengths from it without branches, so that a
 * line's parse does not wait on the one before it. */
static inline bool usual_IF_line(const char*& p, long& key, unsigned int& word)
{
    static const uint64_t POW10_2[3] = {1, 10, 100};
    if (*p != '\n')
        return false;
    const char* s = p + 1;
    int len = line_length(s);
    uint64_t k, w, t;
    int n = digit_run(load_8_bytes(s), k);
    int m = len - n - 2; /* the word's digits, if the line is usual */
    int head = m < 8 ? m : 8, tail = m - head;
    const char* at = s + n + 2;
    int w_n = digit_run(load_8_bytes(at), w), t_n = digit_run(load_8_bytes(at + 8), t);
    bool usual = (n >= 1) & (n <= 7) & (s[n] == ':') & (s[n + 1] == '\t') & (m >= 1) & (m <= 10) &
                 (w_n >= head) & (t_n >= tail);
    if (!usual)
        return false;
    uint64_t v = leading_digits(w, head) * POW10_2[tail] + (tail > 0 ? leading_digits(t, tail) : 0);
    if (v > UINT_MAX)
        return false;
    key = (long)leading_digits(k, n);
    word = (unsigned int)v;
    p = s + len;
    return true;
}

/* Parses "keyword:" in the token; false for the terminator -1. */
static bool parse_keyword(tree_reader_t* r, long& key)
{
    if (token_is(r, "-1"))
        return false;
    const char* colon = (const char*)memchr(r->tok, ':', r->tok_len);
    if (colon == NULL)
        tree_fail(r, "inverted-file line \"%s\" lacks the colon after its keyword", shown(r));
    if (colon + 1 != r->tok + r->tok_len)
        tree_fail(r, "inverted-file line \"%s\" has text after its colon", shown(r));
    auto res = std::from_chars(r->tok, colon, key);
    if (res.ec != std::errc() || res.ptr != colon || key < 0 || key > KEYWORD_MAX)
        tree_fail(r, "keyword \"%s\" is not a keyword id (0 to %ld)", shown(r), KEYWORD_MAX);
    return true;
}

/* A set position of a word, the last one, cleared from it; position k is
 * bit 2^(31-k).  Callers take a word's positions in any order. */
static int take_position(unsigned int& w)
{
    int pos = 31 - __builtin_ctz(w);
    w &= w - 1;
    return pos;
}

/* The next "keyword:" token; false for the terminator -1. */
static bool read_keyword(tree_reader_t* r, long& key)
{
    if (next_number(r, key, ':')) {
        if (key < 0 || key > KEYWORD_MAX)
            tree_fail(r, "keyword \"%s\" is not a keyword id (0 to %ld)", shown(r), KEYWORD_MAX);
        return true;
    }
    need_token(r, "the node's inverted file (no terminator -1)");
    return parse_keyword(r, key);
}

/* The keywords of an inner node's inverted file that its words give each
 * child: for position k, key[at[k]] up to key[at[k + 1]], ascending, so that
 * each child's check reads them in a row; one node's at a time, reused. */
typedef struct child_keys {
    std::vector<uint32_t> key; /* keywords, grouped by position */
    int at[M + 1];           /* start of each position's group */
} child_keys_t;

/* A leaf's object ids and, while an adopter may take its objects, its
 * rectangles, kept from its entry line until its objects are made. */
typedef struct leaf_read {
    node_t* leaf;             /* the leaf read whole whose objects are still to be made; null when none */
    std::vector<int> ids;     /* object ids, entry order */
    std::vector<range> rects; /* rectangles, dim ranges each, entry order */
} leaf_read_t;

/* The buffers of one read, reused from node to node; the read owns them
 * and they go when it ends.  With an adopter, a leaf's objects are made
 * only once the next leaf is read (or the last block is), so the two
 * leaves' buffers take turns: leaf[cur] is the leaf being read, the other
 * one the leaf waiting for its objects. */
typedef struct read_scratch {
    std::vector<IF_entry_t> root_entries; /* the root's inverted file while it is read, whose size no parent
                                             tells in advance */
    child_keys_t child_keys;              /* the keywords of the inner node whose children are read */
    child_keys_t leaf_keys;               /* the same grouping of a leaf: its objects' keywords */
    leaf_read_t leaf[2];                  /* the leaf being read and the one waiting for its objects */
    int cur;                              /* which of them is being read */
} read_scratch_t;

static leaf_read_t* leaf_being_read(const tree_reader_t* r) { return &r->scratch->leaf[r->scratch->cur]; }

/* BYTE_LANES[b]: byte j is bit 7 - j of b, so that adding the entry of a
 * word's byte counts, lane by lane, the eight positions that byte holds. */
struct byte_lanes {
    uint64_t lane[256];
    constexpr byte_lanes() : lane()
    {
        for (int b = 0; b < 256; b++)
            for (int j = 0; j < 8; j++)
                lane[b] |= (uint64_t)((b >> (7 - j)) & 1) << (8 * j);
    }
};
static constexpr byte_lanes BYTE_LANES;

/* count[k]: entries from..to-1 of c whose word names position k, counted
 * a byte of positions at a time in byte lanes that are emptied before they
 * can wrap. */
static void count_positions(const node_t* c, int from, int to, int count[M])
{
    memset(count, 0, M * sizeof(int));
    for (int i = from; i < to;) {
        uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        for (int stop = i + 255 < to ? i + 255 : to; i < stop; i++) {
            unsigned int w = c->if_v[i].word;
            a0 += BYTE_LANES.lane[w >> 24];
            a1 += BYTE_LANES.lane[(w >> 16) & 255];
            a2 += BYTE_LANES.lane[(w >> 8) & 255];
            a3 += BYTE_LANES.lane[w & 255];
        }
        const uint64_t acc[4] = {a0, a1, a2, a3};
        for (int k = 0; k < M; k++)
            count[k] += (int)((acc[k / 8] >> (8 * (k % 8))) & 255);
    }
}

/* The keyword of entry e put at the next place of each position its word
 * names. */
static inline void place_entry(const IF_entry_t& e, int next[M], uint32_t* key)
{
    for (unsigned int w = e.word; w != 0;)
        key[next[take_position(w)]++] = e.key;
}

/* Groups the entries of node c by the positions their words name.  The
 * first and the second half of the entries are placed side by side, each
 * with places of its own (the first half's group of a position before the
 * second's), so that a run of entries naming one position is two chains
 * of increments instead of one. */
static void group_keys(const node_t* c, child_keys_t* into)
{
    int half = c->if_n / 2;
    int first[M], second[M];
    count_positions(c, 0, half, first);
    count_positions(c, half, c->if_n, second);
    into->at[0] = 0;
    for (int k = 0; k < M; k++) {
        int n = first[k] + second[k];
        first[k] = into->at[k];
        second[k] = into->at[k] + n - second[k];
        into->at[k + 1] = into->at[k] + n;
    }
    into->key.resize((size_t)into->at[M]);
    uint32_t* key = into->key.data();
    for (int i = 0; i < half; i++) {
        place_entry(c->if_v[i], first, key);
        place_entry(c->if_v[half + i], second, key);
    }
    if (c->if_n % 2 != 0)
        place_entry(c->if_v[c->if_n - 1], second, key);
}

/* The keywords the parent gives the node being read, walked in step with
 * the node's own ascending keywords. */
typedef struct IF_expect {
    const uint32_t* at;  /* next keyword given to the node */
    const uint32_t* end; /* end of those keywords */
} IF_expect_t;

/* The next keyword the parent gives the node, or null when none is left. */
static const uint32_t* next_expected(const IF_expect_t* e)
{
    return e->at < e->end ? e->at : NULL;
}

/* Lines between two reports of the reader's place to the streamed text. */
static const long IF_LINES_PER_ADVANCE = 4096;

/* The usual lines (usual_IF_line) from p on, as long as each holds the
 * keyword the parent gives next and a word that names only the node's
 * entries (allowed), stored at fill; at most IF_LINES_PER_ADVANCE of them.
 * Returns where the first line not taken starts, which the general reading
 * then takes with its checks and messages. */
static const char* take_usual_given(const char* p, IF_expect_t* expect, IF_entry_t*& fill, unsigned int allowed)
{
    const uint32_t* want = expect->at;
    const uint32_t* stop = expect->end - want > IF_LINES_PER_ADVANCE ? want + IF_LINES_PER_ADVANCE : expect->end;
    IF_entry_t* f = fill;
    for (; want < stop; want++) {
        const char* q = p;
        long key;
        unsigned int word;
        if (!usual_IF_line(q, key, word) || key != (long)*want || word == 0 || (word & ~allowed) != 0)
            break;
        *f++ = IF_entry_t{*want, word};
        p = q;
    }
    expect->at = want;
    fill = f;
    return p;
}

/* Reads the inverted-file lines up to the terminator into the node.
 * Keywords must ascend strictly, words may only set positions 0..num-1 and
 * must set one, and the keywords must be those the parent's words give this
 * node (expect; null at the root).  Below the root these are as many as the
 * parent gives, so the node's array is made at that size and filled in place. */
static void read_IF(tree_reader_t* r, node_t* node_v, IF_expect_t* expect)
{
    unsigned int allowed = node_v->num == 0 ? 0u : ~0u << (M - node_v->num);
    std::vector<IF_entry_t>& root_entries = r->scratch->root_entries;
    root_entries.clear();
    size_t given = expect != NULL ? (size_t)(expect->end - expect->at) : 0;
    IF_entry_t* fill = given > 0 ? (IF_entry_t*)tree_block_alloc(&r->tree->blocks, given * sizeof(IF_entry_t)) : NULL;
    node_v->if_v = fill;
    node_v->if_in_blocks = fill != NULL;
    long key, last_key = -1, read_n = 0;
    const char* p = r->at; /* the cursor, kept here while lines take the usual way */
    for (;;) {
        if (expect != NULL) {
            IF_entry_t* from = fill;
            p = take_usual_given(p, expect, fill, allowed);
            if (fill > from) {
                last_key = fill[-1].key;
                read_n += fill - from;
                text_advance(r->text, p);
            }
        }
        unsigned int word;
        bool usual = usual_IF_line(p, key, word);
        if (!usual) {
            r->at = p;
            if (!read_keyword(r, key))
                break;
        }
        if (key <= last_key)
            tree_fail(r, "keyword %ld does not follow %ld in ascending order", key, last_key);
        if (!usual) {
            word = read_word(r, key);
            p = r->at;
        }
        if (word == 0 || (word & ~allowed) != 0)
            tree_fail(r, "word %u of keyword %ld names no entry or a position at or beyond the node's %d entries",
                      word, key, node_v->num);
        if (expect != NULL) {
            const uint32_t* e = next_expected(expect);
            if (e == NULL || *e != key) {
                if (e != NULL && *e < key)
                    tree_fail(r, "keyword %ld, which the parent's inverted file gives this node, is missing",
                              (long)*e);
                tree_fail(r, "keyword %ld is not in the parent's inverted file at this node's position", key);
            }
            expect->at++;
            *fill++ = IF_entry_t{(uint32_t)key, word};
        } else {
            root_entries.push_back(IF_entry_t{(uint32_t)key, word});
        }
        last_key = key;
        read_n++;
        if (read_n % IF_LINES_PER_ADVANCE == 0) /* an upper node's inverted file may hold every keyword */
            text_advance(r->text, p);
    }
    charge_IF(r->tree, node_v, SIZE_LOADED_IF_ENTRY, read_n);
    const uint32_t* left = expect != NULL ? next_expected(expect) : NULL;
    if (left != NULL)
        tree_fail(r, "keyword %ld, which the parent's inverted file gives this node, is missing", (long)*left);
    node_v->if_n = (int)given;
    if (expect == NULL) {
        link_IF(node_v, root_entries);
        std::vector<IF_entry_t>().swap(root_entries); /* the largest inverted file: not kept for the run */
    }
}

/* An object id of at most nine digits, kept, and the spaces that pad its
 * field; false, the cursor unmoved, for any other token, which parse_int
 * then reads or names. */
static bool next_leaf_id(tree_reader_t* r)
{
    const char* p = after_blanks(r->at);
    uint64_t id;
    int n = digits_at(p, 9, id);
    if (n == 0 || !is_blank(p[n]))
        return false;
    leaf_being_read(r)->ids.push_back((int)id);
    r->at = after_spaces(p + n);
    return true;
}

/* The entry line: identities (a leaf's object ids are kept), then the labels. */
static void read_entry_line(tree_reader_t* r, node_t* node_v)
{
    skip_tokens(r, 2, "the node line");
    std::vector<int>& leaf_ids = leaf_being_read(r)->ids;
    leaf_ids.clear();
    for (int i = 0; i < node_v->num; i++) {
        if (node_v->level == 0 && next_leaf_id(r))
            continue;
        need_token(r, "the node's entry line");
        if (node_v->level == 0)
            leaf_ids.push_back(parse_int(r, "the object id"));
    }
    need_token(r, "the node's entry line");
    bool labels = token_is(r, "min");
    need_token(r, "the node's entry line");
    if (!labels || !token_is(r, "max"))
        tree_fail(r, "the entry line holds other than %d identities and the labels \"min\" and \"max\"", node_v->num);
}

/* Entry rectangles per dimension, then the node's covering range, which must
 * be the least min and the greatest max of the entries. */
/* "lo..hi" in the shortest forms that read back to the same floats, so two
 * ranges that differ never print alike. */
static const int RANGE_TEXT_MAX = 2 * FLOAT_TEXT_MAX + 3;

static const char* range_text(float lo, float hi, char* s)
{
    int n = float_text(lo, s);
    s[n++] = '.';
    s[n++] = '.';
    n += float_text(hi, s + n);
    s[n] = '\0';
    return s;
}

/* A leaf's rectangles, its objects' locations, are one of the tree's
 * blocks, or, while an adopter may take the objects and their own
 * rectangles, the rects of the leaf being read; an inner node's are one
 * each (a node
 * made by the build keeps them in one block of its own). */
static range* leaf_rect_block(tree_reader_t* r, const node_t* node_v)
{
    size_t n = (size_t)node_v->num * node_v->dim;
    if (node_v->level > 0 || n == 0)
        return NULL;
    if (r->adopter == NULL)
        return (range*)tree_block_alloc(&r->tree->blocks, n * sizeof(range));
    std::vector<range>& rects = leaf_being_read(r)->rects;
    rects.resize(n);
    return rects.data();
}

static void read_rects(tree_reader_t* r, node_t* node_v)
{
    int dim = node_v->dim;
    range* leaf_block = leaf_rect_block(r, node_v);
    for (int i = 0; i < node_v->num; i++)
        node_v->MBRs[i] = leaf_block != NULL ? leaf_block + (size_t)i * dim
                                             : (range*)alloc_zeroed((size_t)dim, sizeof(range));
    for (int j = 0; j < dim; j++) {
        float lo = 0, hi = 0;
        for (int i = 0; i < node_v->num; i++) {
            range& e = node_v->MBRs[i][j];
            e.min = read_coord(r);
            e.max = read_coord_after(r, e.min);
            if (e.min > e.max)
                tree_fail(r, "entry %d has min %g above max %g in dimension %d", i + 1, e.min, e.max, j + 1);
            if (i == 0 || e.min < lo)
                lo = e.min;
            if (i == 0 || e.max > hi)
                hi = e.max;
        }
        float cover_lo = read_coord(r);
        float cover_hi = read_coord(r);
        char a[RANGE_TEXT_MAX], b[RANGE_TEXT_MAX];
        if (node_v->num > 0 && (cover_lo != lo || cover_hi != hi))
            tree_fail(r, "the covering range %s of dimension %d is not that of the entries, %s",
                      range_text(cover_lo, cover_hi, a), j + 1, range_text(lo, hi, b));
        range* stored = parent_MBR(node_v);
        if (stored != NULL && (stored[j].min != lo || stored[j].max != hi))
            tree_fail(r, "the covering range %s of dimension %d is not the rectangle %s its parent stores",
                      range_text(lo, hi, a), j + 1, range_text(stored[j].min, stored[j].max, b));
    }
}

/* Offers the leaf's objects to the adopter; true when it took them.  The
 * adopted objects' keywords are counted as made ones are. */
static bool adopt_objects(tree_reader_t* r, const leaf_read_t* l)
{
    read_scratch_t* x = r->scratch;
    node_t* node_v = l->leaf;
    group_keys(node_v, &x->leaf_keys);
    stored_leaf_t s = {node_v->num, node_v->dim, l->ids.data(), l->rects.data(), x->leaf_keys.key.data(),
                       x->leaf_keys.at};
    obj_t* objs[M];
    range* locs[M];
    if (!r->adopter->adopt(&s, objs, locs, r->adopter->ctx))
        return false;
    for (int i = 0; i < node_v->num; i++) {
        node_v->child[i] = objs[i];
        node_v->MBRs[i] = locs[i];
    }
    node_v->objs_adopted = true;
    mem_add_n(r->tree->keys_mem, SIZE_K_NODE, (long)x->leaf_keys.at[node_v->num]);
    return true;
}

/* The leaf's rectangles, read into its scratch rects, moved to a block of
 * the tree's. */
static void keep_leaf_rects(tree_reader_t* r, const leaf_read_t* l)
{
    node_t* node_v = l->leaf;
    size_t n = (size_t)node_v->num * node_v->dim;
    range* block = (range*)tree_block_alloc(&r->tree->blocks, n * sizeof(range));
    memcpy(block, l->rects.data(), n * sizeof(range));
    for (int i = 0; i < node_v->num; i++)
        node_v->MBRs[i] = block + (size_t)i * node_v->dim;
}

/* A leaf's objects, made after its inverted file unless the adopter takes
 * them: ids from the entry line, rectangles shared with the leaf, and
 * keyword lists holding, ascending, the keywords whose words name the
 * object's position.  The objects, then their keyword nodes (heads
 * first), are one block; each keyword node is counted as add_keyword_entry
 * counts it. */
static void make_objects(tree_reader_t* r, const leaf_read_t* l)
{
    node_t* node_v = l->leaf;
    size_t num = (size_t)node_v->num, bits = 0;
    if (num == 0)
        return;
    if (r->adopter != NULL) {
        if (adopt_objects(r, l))
            return;
        keep_leaf_rects(r, l);
    }
    const IF_entry_t* entries = node_v->if_v;
    int entry_n = node_v->if_n;
    for (int e = 0; e < entry_n; e++)
        bits += (size_t)__builtin_popcount(entries[e].word);
    obj_t* objs = (obj_t*)tree_block_alloc(&r->tree->blocks, num * sizeof(obj_t) + (num + bits) * sizeof(k_node_t));
    k_node_t* nodes = (k_node_t*)(objs + num);
    k_node_t* tails[M];
    for (size_t i = 0; i < num; i++) {
        objs[i].id = l->ids[i];
        objs[i].seq = r->tree->obj_seq_n++;
        objs[i].MBR = node_v->MBRs[i];
        objs[i].k_head = tails[i] = &nodes[i];
        node_v->child[i] = &objs[i];
    }
    k_node_t* next = nodes + num;
    for (int e = 0; e < entry_n; e++)
        for (unsigned int w = entries[e].word; w != 0;) {
            int pos = take_position(w);
            next->key = entries[e].key;
            tails[pos]->next = next;
            tails[pos] = next++;
        }
    mem_add_n(r->tree->keys_mem, SIZE_K_NODE, (long)bits);
}

/* A leaf's ids, told to the adopter that looks ahead. */
static void tell_ahead(tree_reader_t* r, const leaf_read_t* l, int stage)
{
    if (r->adopter != NULL && r->adopter->ahead != NULL && l->ids.size() > 0)
        r->adopter->ahead(l->ids.data(), (int)l->ids.size(), stage, r->adopter->ctx);
}

/* The waiting leaf, if any, given its objects. */
static void finish_waiting_leaf(tree_reader_t* r)
{
    leaf_read_t* w = &r->scratch->leaf[1 - r->scratch->cur];
    if (w->leaf == NULL)
        return;
    make_objects(r, w);
    w->leaf = NULL;
}

/* A leaf read whole.  Without an adopter its objects are made at once.
 * With one, the leaf read before it gets its objects now and this one
 * waits for the next leaf to be read, so that what the adopter fetches
 * ahead for a leaf has the next leaf's parse to arrive in. */
static void leaf_read_whole(tree_reader_t* r, node_t* node_v)
{
    read_scratch_t* x = r->scratch;
    x->leaf[x->cur].leaf = node_v;
    if (r->adopter == NULL) {
        make_objects(r, &x->leaf[x->cur]);
        x->leaf[x->cur].leaf = NULL;
        return;
    }
    finish_waiting_leaf(r);
    x->cur = 1 - x->cur;
}

/* Reads one node block into the empty node node_v, whose parent is set.
 * The root may be missing (a file holding the header only): false then, and
 * the root stays an empty leaf.  Any other node must sit at level
 * parent_level - 1 and position slot, hold at least one entry, and have the
 * keywords its parent's inverted file gives that position. */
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
    if (num < (is_root && level == 0 ? 0 : 1) || num > M)
        tree_fail(r, "entry count %d is out of range %d..%d", num, is_root && level == 0 ? 0 : 1, M);
    if (is_root ? level < 0 : level != parent_level - 1)
        tree_fail(r, "level %d is out of range (parent level %d)", level, parent_level);
    if (loc != (is_root ? 0 : slot))
        tree_fail(r, "position %d is out of range (slot %d in its parent)", loc, is_root ? 0 : slot);
    node_v->num = num;
    node_v->level = level;
    node_v->loc = loc;
    read_entry_line(r, node_v);
    if (level == 0) {
        tell_ahead(r, leaf_being_read(r), 0);
        if (r->scratch->leaf[1 - r->scratch->cur].leaf != NULL)
            tell_ahead(r, &r->scratch->leaf[1 - r->scratch->cur], 2);
    }
    read_rects(r, node_v);
    if (level == 0)
        tell_ahead(r, leaf_being_read(r), 1);
    IF_expect_t expect = {NULL, NULL};
    if (!is_root) {
        const child_keys_t* keys = &r->scratch->child_keys;
        const uint32_t* given = keys->key.data();
        expect = IF_expect_t{given + keys->at[slot], given + keys->at[slot + 1]};
    }
    read_IF(r, node_v, is_root ? NULL : &expect);
    if (level == 0)
        leaf_read_whole(r, node_v);
    return true;
}

/* A node just read: a leaf counts its objects, an inner node waits its turn. */
static void place_node(IRTree_t* tree, node_t* node_v, node_queue_t* q)
{
    if (node_v->level == 0) {
        tree->leaf_n++;
        tree->obj_n += node_v->num;
    } else {
        queue_put(q, node_v);
        tree->inner_n++;
    }
}

/* The header's counts against the blocks read; nothing may follow them. */
static void check_counts(tree_reader_t* r, int inner_n, int leaf_n, int obj_n)
{
    r->node_no = 0;
    if (next_token(r))
        tree_fail(r, "text \"%s\" follows the last node's block", shown(r));
    const IRTree_t* t = r->tree;
    if (t->inner_n != inner_n || t->leaf_n != leaf_n || t->obj_n != obj_n)
        tree_fail(r, "the header gives %d inner nodes, %d leaves and %d objects, but the blocks hold %d, %d and %d",
                  inner_n, leaf_n, obj_n, t->inner_n, t->leaf_n, t->obj_n);
}

static void read_blocks(tree_reader_t* r)
{
    node_queue_t* q = &r->queue;
    r->node_no = 1;
    IRTree_t* tree = r->tree;
    tree->leaf_n = 0;
    if (!read_node(r, tree->root, -1, 0)) {
        tree->leaf_n = 1; /* the header alone: an empty leaf as root */
        return;
    }
    place_node(tree, tree->root, q);
    node_t* c;
    while ((c = queue_take(q)) != NULL) {
        group_keys(c, &r->scratch->child_keys);
        for (int i = 0; i < c->num; i++) {
            node_t* child;
            CreateNode(tree, child);
            child->seq = tree->node_seq_n++;
            r->node_no++;
            c->child[i] = child;
            child->parent = c;
            read_node(r, child, c->level, i);
            place_node(tree, child, q);
            text_advance(r->text, r->at);
        }
        /* The upper nodes' groups are the largest: not kept while the
         * lower levels, and the rest of the run, fill the memory. */
        std::vector<uint32_t>().swap(r->scratch->child_keys.key);
    }
    finish_waiting_leaf(r);
}

bool read_tree(mem_count_t* keys_mem, IRTree_t* tree, const char* ir_tree_f, bool* rounded, mexo_error_t* err)
{
    return read_tree_adopting(keys_mem, tree, ir_tree_f, NULL, rounded, err);
}

typedef struct tree_header {
    int inner_n, leaf_n, obj_n; /* the counts the header claims */
    int dim;                    /* the dimension, in range */
} tree_header_t;

static tree_header_t read_header(tree_reader_t* r)
{
    tree_header_t h;
    skip_tokens(r, TREE_HEADER_WORDS, "the header");
    read_int(r, "the header's M");
    read_int(r, "the header's m");
    h.inner_n = read_int(r, "the header's inner-node count");
    h.leaf_n = read_int(r, "the header's leaf count");
    h.obj_n = read_int(r, "the header's object count");
    h.dim = read_int(r, "the header's dimension");
    if (h.dim < 1 || h.dim > TREE_MAX_DIM)
        tree_fail(r, "dimension %d is out of range 1..%d", h.dim, TREE_MAX_DIM);
    skip_tokens(r, TREE_TABLE_WORDS, "the header");
    return h;
}

static void start_reader(tree_reader_t* r, const text_buf_t* text, const char* path)
{
    r->at = text->text;
    r->end = text->text + text->len;
    r->path = path;
    r->node_no = 0;
    r->two_decimals = true;
    r->adopter = NULL;
    r->text = NULL;
    r->queue = node_queue_t{NULL, 0, 0, 0};
    r->scratch = NULL;
}

typedef struct head_check {
    const char* path;   /* the file, for messages */
    mexo_error_t* err;  /* filled when the head is refused */
} head_check_t;

/* A file that is no tree file fails in its header, which the head holds
 * whole: its tokens end before the head does. */
static bool check_tree_head(const text_buf_t* head, void* ctx)
{
    head_check_t* c = (head_check_t*)ctx;
    tree_reader_t r;
    start_reader(&r, head, c->path);
    r.err = c->err;
    try {
        for (int i = 0; i < TREE_HEADER_TOKENS; i++)
            if (!next_token(&r) || r.at == r.end)
                tree_fail(&r, "the header does not end within the first %zu bytes", TEXT_HEAD);
        start_reader(&r, head, c->path);
        read_header(&r);
    } catch (const tree_damaged&) {
        return false;
    }
    return true;
}

/* A node of a tree whose reading stopped part way, with what hangs below
 * it: inner nodes may lack their later children (null), and a leaf its
 * objects; the blocks read so far go with the tree. */
static void release_partial(IRTree_t* tree, node_t* node_v)
{
    if (node_v->level > 0) {
        for (int i = 0; i < node_v->num; i++)
            if (node_v->child[i] != NULL)
                release_partial(tree, (node_t*)node_v->child[i]);
    } else if (node_v->num > 0 && node_v->child[0] != NULL) {
        release_loaded_leaf(tree->keys_mem, node_v);
    }
    ReleaseNode(tree, node_v, RELEASE_NODE_AND_MBRS);
}

bool read_tree_adopting(mem_count_t* keys_mem, IRTree_t* tree, const char* ir_tree_f, const leaf_adopter_t* adopter, bool* rounded,
                        mexo_error_t* err)
{
    text_buf_t text;
    head_check_t head = {ir_tree_f, err};
    const char* why = read_streamed_file(ir_tree_f, &text, check_tree_head, &head);
    if (why == TEXT_HEAD_REJECTED)
        return false;
    if (why != NULL)
        return error_set(err, ERR_INPUT, MSG_CANNOT_OPEN, ir_tree_f, why);
    tree_reader_t r;
    start_reader(&r, &text, ir_tree_f);
    r.adopter = adopter;
    r.text = &text;
    r.err = err;
    r.tree = tree;
    read_scratch_t scratch;
    scratch.leaf[0].leaf = scratch.leaf[1].leaf = NULL;
    scratch.cur = 0;
    r.scratch = &scratch;
    bool started = false; /* a refused header leaves the tree as it was given */
    try {
        tree_header_t h = read_header(&r);
        ini_tree(keys_mem, tree, h.dim);
        started = true;
        if (adopter != NULL)
            tree->obj_seq_n = adopter->obj_seq_base;
        read_blocks(&r);
        check_counts(&r, h.inner_n, h.leaf_n, h.obj_n);
    } catch (const tree_damaged&) {
        free(r.queue.item);
        release_text(&text);
        if (started) {
            release_partial(tree, tree->root);
            tree->root = NULL;
            release_IRTree(tree, TREE_FREE_OBJECTS);
        }
        return false;
    }
    free(r.queue.item);
    release_text(&text);
    assert(report_tree_check(tree, ir_tree_f));
    if (rounded != NULL)
        *rounded = r.two_decimals && tree->obj_n > 0;
    return true;
}
