/*
 * Loading the dataset from the location and keyword files, each read whole
 * and parsed in place.  Objects are kept in
 * file order in one array and own their rectangle and keyword list; keyword
 * entries are counted per keyword, one count per entry.  A loaded
 * dataset has finite coordinates and unique ids, and the keyword file's id
 * of every record is the location file's.  A record found wrong deep in
 * the parse unwinds to the loader's entry (data_damaged, never seen outside
 * this file), which gives the dataset's blocks back and returns the error.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "config.h"
#include "digits.h"
#include "data_load.h"
#include "dataset.h"
#include "id_index.h"
#include "text_file.h"

static const int TOKEN_SHOWN = 40;       /* characters of a bad token quoted in a message */

/* ---- Messages ---- */

void print_progress(int record, int id) { printf("%d\t%d\n", record, id); }

/* Thrown with the finding; caught by read_data_mexo and the head checks. */
typedef struct data_damaged {
    mexo_error_t err; /* the finding */
} data_damaged_t;

[[noreturn]] static void data_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

static void data_error(const char* fmt, ...)
{
    data_damaged_t d;
    d.err.code = ERR_INPUT;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(d.err.message, sizeof d.err.message, fmt, ap);
    va_end(ap);
    throw d;
}

[[noreturn]] static void short_file_error(const char* file, int found, int obj_n)
{
    data_error("%s: %d records found, but obj_n is %d.", file, found, obj_n);
}

[[noreturn]] static void record_error(const char* file, int record, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

static void record_error(const char* file, int record, const char* fmt, ...)
{
    char what[ERROR_MESSAGE_MAX];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
    data_error("%s: record %d: %s.", file, record, what);
}

/* A token for a message: at most TOKEN_SHOWN characters, a NUL shown as '?'. */
static const char* shown(const char* tok, const char* tok_end)
{
    static char s[TOKEN_SHOWN + 4];
    size_t n = 0;
    for (const char* c = tok; c < tok_end && n < (size_t)TOKEN_SHOWN; c++)
        s[n++] = *c == '\0' ? '?' : *c;
    if (tok_end - tok > TOKEN_SHOWN)
        s[n++] = '.', s[n++] = '.', s[n++] = '.';
    s[n] = '\0';
    return s;
}

/* kind names the file in the message: "loc" or "doc". */
static bool read_file_checked(const char* path, const char* kind, text_buf_t* buf, text_head_check check, void* ctx,
                              mexo_error_t* err)
{
    const char* why = read_whole_file(path, buf, check, ctx);
    if (why == NULL)
        return true;
    if (why == TEXT_HEAD_REJECTED)
        return false; /* the check has filled err */
    return error_set(err, ERR_INPUT, "Cannot open the %s file %s: %s.", kind, path, why);
}

/* What a head check reads the first records into. */
typedef struct head_ctx {
    const char* file;  /* the file's name, for messages */
    data_t* data_v;    /* the dataset being loaded */
    mexo_error_t* err; /* filled when the head is refused */
} head_ctx_t;

/* A head check's records read by body; a finding is kept in h->err, since
 * it must not unwind through the file reader. */
static bool head_passes(void (*body)(const text_buf_t*, head_ctx_t*), const text_buf_t* head, void* ctx)
{
    head_ctx_t* h = (head_ctx_t*)ctx;
    try {
        body(head, h);
    } catch (const data_damaged_t& d) {
        *h->err = d.err;
        return false;
    }
    return true;
}

/* ---- Numbers ---- */

static bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

static bool is_space(char c) { return is_line_blank(c) || c == '\n'; }

/* An id as C's "%i" reads it: optional sign, then 0x hexadecimal, a leading
 * 0 octal, or decimal.  Returns the end of the number, or null when there is
 * none; range is false when it does not fit an int. */
static const char* parse_id(const char* p, const char* end, int& id, bool& range)
{
    /* Up to 9 decimal digits, the first not 0: the value fits an int.  The
     * text ends in its slack, and no digit follows end. */
    uint64_t short_id;
    int n;
    if (p < end && *p >= '1' && *p <= '9' && (n = digits_at(p, 9, short_id)) > 0) {
        id = (int)short_id;
        range = true;
        return p + n;
    }
    bool neg = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        p++;
    int base = 10;
    if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2]))
        base = 16, p += 2;
    else if (p < end && *p == '0')
        base = 8;
    long long v = 0;
    auto res = std::from_chars(p, end, v, base);
    if (res.ptr == p)
        return NULL;
    if (neg)
        v = -v;
    range = res.ec == std::errc() && v >= INT_MIN && v <= INT_MAX;
    id = (int)v;
    return res.ptr;
}

/* A coordinate: optional blanks on the same line, then a finite number as
 * strtof reads it (without hexadecimal forms).  Null when there is none. */
static const char* parse_coord(const char* p, const char* end, float& v, bool& finite)
{
    while (p < end && is_line_blank(*p))
        p++;
    const char* num = p < end && *p == '+' ? p + 1 : p;
    auto res = read_float(num, end, v);
    if (res.ptr == num)
        return NULL;
    if (res.ec == std::errc::result_out_of_range)
        v = strtof(num, NULL); /* the text is NUL-terminated: underflow gives a tiny or zero value */
    finite = std::isfinite(v);
    return res.ptr;
}

/* ---- Location file ---- */

static const char* after_spaces(const char* p, const char* end)
{
    while (p < end && is_space(*p))
        p++;
    return p;
}

/* A separator between the numbers of a record: blanks, or one punctuation
 * character other than a sign or a point (the comma, usually), with blanks
 * around it or not.  Letters are no separators, so a number followed by one
 * ("0x1p3", "5m") is a number in a form the loader does not take. */
static bool is_coord_sep(char c) { return ispunct((unsigned char)c) && c != '+' && c != '-' && c != '.'; }

static bool runs_on(char c) { return isalnum((unsigned char)c) || c == '.' || c == '_'; }

/* Squared float differences stay finite: dim * (2 * limit)^2 <= FLT_MAX. */
static float coord_limit(int dim) { return (float)(sqrt((double)FLT_MAX / dim) / 2); }

/* The separator before a coordinate at p: its end, or null when there is
 * none. */
static const char* after_coord_sep(const char* p, const char* end)
{
    const char* q = p;
    while (q < end && is_line_blank(*q))
        q++;
    if (q < end && is_coord_sep(*q))
        return q + 1;
    return q > p ? q : NULL;
}

/* Record i: an id, then per dimension a separator and a decimal number, all
 * on one line.  Blank lines between records are skipped. */
static const char* read_location(const char* p, const char* end, const char* file, data_t* data_v, int i)
{
    obj_t* o = &data_v->obj_v[i];
    while (p < end && is_space(*p))
        p++;
    if (p == end)
        short_file_error(file, i, data_v->obj_n);
    bool in_range;
    p = parse_id(p, end, o->id, in_range);
    if (p == NULL)
        record_error(file, i + 1, "the id is not a number");
    if (!in_range)
        record_error(file, i + 1, "the id does not fit an int");
    float limit = coord_limit(data_v->dim);
    for (int j = 0; j < data_v->dim; j++) {
        const char* q = p;
        while (q < end && is_line_blank(*q))
            q++;
        if (q == end || *q == '\n')
            record_error(file, i + 1, "the line holds %d of the %d coordinates", j, data_v->dim);
        q = after_coord_sep(p, end);
        if (q == NULL)
            record_error(file, i + 1, "a coordinate is not preceded by a separator");
        bool finite;
        const char* num = after_spaces(q, end);
        p = parse_coord(q, end, o->MBR[j].min, finite);
        if (p == NULL)
            record_error(file, i + 1, "a coordinate is missing or not a number");
        if (p < end && runs_on(*p)) {
            while (p < end && runs_on(*p))
                p++;
            record_error(file, i + 1, "coordinate %d \"%s\" is not a decimal number, the only form read", j + 1,
                         shown(num, p));
        }
        if (!finite)
            record_error(file, i + 1, "coordinate %d is not a finite float", j + 1);
        if (fabsf(o->MBR[j].min) > limit)
            record_error(file, i + 1, "coordinate %d is %g, beyond %g, where squared distances overflow", j + 1,
                         (double)o->MBR[j].min, (double)limit);
        o->MBR[j].max = o->MBR[j].min;
    }
    while (p < end && is_line_blank(*p))
        p++;
    if (p < end && *p != '\n')
        record_error(file, i + 1, "the line holds more than the %d coordinates", data_v->dim);
    return p;
}

/* The head's whole lines are read as records, as they will be again with
 * the file; a head without a line end must at least start with an id. */
static void location_head(const text_buf_t* head, head_ctx_t* h)
{
    const char* end = head_lines_end(head);
    const char* p = head->text;
    if (end == NULL) {
        int id;
        bool in_range;
        if (parse_id(after_spaces(p, head->text + head->len), head->text + head->len, id, in_range) == NULL)
            record_error(h->file, 1, "the id is not a number");
        return;
    }
    for (int i = 0; i < h->data_v->obj_n && (p = after_spaces(p, end)) < end; i++)
        p = read_location(p, end, h->file, h->data_v, i);
}

static bool check_location_head(const text_buf_t* head, void* ctx) { return head_passes(location_head, head, ctx); }

/* The rectangles are one block, data_v->MBR_block. */
static void make_rectangles(data_t* data_v)
{
    data_v->MBR_block = (range*)alloc_zeroed((size_t)data_v->obj_n * data_v->dim, sizeof(range));
    for (int i = 0; i < data_v->obj_n; i++)
        data_v->obj_v[i].MBR = data_v->MBR_block + (size_t)i * data_v->dim;
}

/* Progress goes out every PROGRESS_STEP objects. */
static void read_locations(const text_buf_t* text, const char* file, data_t* data_v)
{
    const char* p = text->text;
    const char* end = text->text + text->len;
    for (int i = 0; i < data_v->obj_n; i++) {
        p = read_location(p, end, file, data_v, i);
        if (i % PROGRESS_STEP == 0)
            print_progress(i, data_v->obj_v[i].id);
    }
}

/* ---- Keyword file ---- */

static bool is_keyword_sep(char c) { return c == ' ' || c == ','; }

static const char* skip_keyword_seps(const char* p, const char* eol)
{
    while (p < eol && is_keyword_sep(*p))
        p++;
    return p;
}

static const char* keyword_token_end(const char* p, const char* eol)
{
    while (p < eol && !is_keyword_sep(*p))
        p++;
    return p;
}

/* The next token of the line [p, eol) split at spaces and commas; false at
 * the line's end, so a trailing separator adds nothing. */
static bool next_keyword_token(const char*& p, const char* eol, const char*& tok, const char*& tok_end)
{
    p = skip_keyword_seps(p, eol);
    if (p == eol)
        return false;
    tok = p;
    p = tok_end = keyword_token_end(p, eol);
    return true;
}

/* A keyword token: a whole decimal integer from 0 to INT_MAX - 1, the range
 * of keyword ids that the tree file also holds. */
static double parse_keyword(const char* tok, const char* tok_end, const char* file, int record)
{
    long long key;
    auto res = std::from_chars(tok, tok_end, key);
    if (res.ptr != tok_end || res.ec == std::errc::invalid_argument)
        record_error(file, record, "keyword \"%s\" is not a whole number", shown(tok, tok_end));
    if (res.ec != std::errc() || key < 0 || key >= INT_MAX)
        record_error(file, record, "a keyword id is negative or too large");
    return (double)key;
}

/* The next keyword of the line [p, eol), as next_keyword_token splits it
 * and parse_keyword reads it; false at the line's end.  A token of digits
 * alone, 9 at most (below INT_MAX), is read eight digits at a time. */
static bool next_keyword(const char*& p, const char* eol, const char* file, int record, double& key)
{
    p = skip_keyword_seps(p, eol);
    if (p == eol)
        return false;
    const char* tok = p;
    uint64_t v;
    int n = digits_at(p, 9, v);
    if (n > 0 && (p + n == eol || is_keyword_sep(p[n]))) {
        key = (double)v;
        p += n;
        return true;
    }
    p = keyword_token_end(p, eol);
    key = parse_keyword(tok, p, file, record);
    return true;
}

/* Past the lines that hold blanks alone (a file's blank last line too). */
static const char* after_blank_lines(const char* p, const char* end)
{
    for (;;) {
        const char* q = p;
        while (q < end && is_line_blank(*q))
            q++;
        if (q == end)
            return end;
        if (*q != '\n')
            return p;
        p = q + 1;
    }
}

/* Line i, after any blank lines: the id, which must be the location file's
 * id of record i, then the keywords, split at spaces and commas, each
 * appended to record i's list from *entry on and counted (with entry null,
 * only checked).  A carriage return before the line end belongs to the line
 * end. */
static const char* read_keyword_line(const char* p, const char* end, const char* file, data_t* data_v, int i,
                                     key_counter_t* counts, k_node_t** entry)
{
    p = after_blank_lines(p, end);
    if (p == end)
        short_file_error(file, i, data_v->obj_n);
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    const char* next = eol == NULL ? end : eol + 1;
    if (eol == NULL)
        eol = end;
    if (eol > p && eol[-1] == '\r')
        eol--;
    const char *tok, *tok_end;
    int id;
    bool in_range;
    if (!next_keyword_token(p, eol, tok, tok_end) || parse_id(tok, tok_end, id, in_range) != tok_end)
        record_error(file, i + 1, "the id is not a number");
    if (!in_range || id != data_v->obj_v[i].id)
        record_error(file, i + 1, "the id %s is not the location file's id %d of this record", shown(tok, tok_end),
                     data_v->obj_v[i].id);
    k_node_t* tail = data_v->obj_v[i].k_head;
    double key;
    while (next_keyword(p, eol, file, i + 1, key)) {
        if (entry == NULL)
            continue;
        (*entry)->key = key;
        tail->next = *entry;
        tail = (*entry)++;
        key_counter_add(counts, (uint32_t)key);
    }
    return next;
}

/* The head's whole lines are checked as records; a head without a line
 * end must at least start with the first record's id. */
static void keyword_head(const text_buf_t* head, head_ctx_t* h)
{
    const char* end = head_lines_end(head);
    const char* p = head->text;
    if (end == NULL) {
        const char *tok, *tok_end;
        int id;
        bool in_range;
        const char* head_end = head->text + head->len;
        if (!next_keyword_token(p, head_end, tok, tok_end) || parse_id(tok, tok_end, id, in_range) != tok_end)
            record_error(h->file, 1, "the id is not a number");
        return;
    }
    for (int i = 0; i < h->data_v->obj_n && (p = after_blank_lines(p, end)) < end; i++)
        p = read_keyword_line(p, end, h->file, h->data_v, i, NULL, NULL);
}

static bool check_keyword_head(const text_buf_t* head, void* ctx) { return head_passes(keyword_head, head, ctx); }

/* Keyword entries the text can hold at most: a keyword follows the line's
 * id or another keyword after one separator at least.  Counted in blocks of
 * fixed length, so that the compiler can compare many bytes at a time. */
static size_t most_keyword_entries(const text_buf_t* text)
{
    const size_t BLOCK = 64;
    const unsigned char* t = (const unsigned char*)text->text;
    size_t n = 0, i = 0;
    for (; i + BLOCK <= text->len; i += BLOCK) {
        unsigned char in_block = 0;
        for (size_t j = 0; j < BLOCK; j++)
            in_block += (unsigned char)((t[i + j] == ' ') | (t[i + j] == ','));
        n += in_block;
    }
    for (; i < text->len; i++)
        n += is_keyword_sep(text->text[i]);
    return n;
}

/* The keyword lists in one block, data_v->key_block: the obj_n heads, then
 * every entry in file order, with room for as many entries as the file has
 * separators; the room past the last entry is never touched.  Each entry
 * is counted as add_keyword_entry counts it, and its keyword in f. */
static void read_keywords(const text_buf_t* text, const char* file, data_t* data_v, key_freq_t* f)
{
    const char* p = text->text;
    const char* end = text->text + text->len;
    size_t n = (size_t)data_v->obj_n;
    size_t room = most_keyword_entries(text);
    k_node_t* block = (k_node_t*)alloc_zeroed(n + room, sizeof(k_node_t));
    data_v->key_block = block;
    k_node_t* entry = block + n;
    key_counter_t counts;
    key_counter_init(&counts, room);
    for (int i = 0; i < data_v->obj_n; i++) {
        data_v->obj_v[i].k_head = &block[i];
        p = read_keyword_line(p, end, file, data_v, i, &counts, &entry);
    }
    key_counter_finish(&counts, f);
    data_v->key_n = (long)(entry - (block + n));
    mem_add_n(data_v->mem, SIZE_K_NODE, data_v->key_n);
}

/* Ids must be unique: answers name objects by id. */
static void check_unique_ids(const char* file, data_t* data_v)
{
    id_index_t idx;
    int first, second;
    bool unique = build_id_index(&idx, data_v, &first, &second);
    release_id_index(&idx); /* a failed build holds its table too */
    if (!unique)
        data_error("%s: records %d and %d have the same id %d.", file, first + 1, second + 1, data_v->obj_v[first].id);
}

/* A dataset given up before its keyword lists are complete: its blocks
 * only (no keyword entry is counted before the last is read). */
static void release_unread_data(data_t* d)
{
    free(d->MBR_block);
    free(d->key_block);
    free(d->obj_v);
    free(d);
}

/* Both files into d; false, err filled, at the first finding. */
static bool read_files(mexo_config_t* cfg, data_t* d, text_buf_t* text, key_freq_t* f, mexo_error_t* err)
{
    make_rectangles(d);
    head_ctx_t loc_head = {cfg->loc_file, d, err};
    if (!read_file_checked(cfg->loc_file, "loc", text, check_location_head, &loc_head, err))
        return false;
    read_locations(text, cfg->loc_file, d);
    release_text(text);
    check_unique_ids(cfg->loc_file, d);

    head_ctx_t doc_head = {cfg->doc_file, d, err};
    if (!read_file_checked(cfg->doc_file, "doc", text, check_keyword_head, &doc_head, err))
        return false;
    read_keywords(text, cfg->doc_file, d, f);
    release_text(text);
    return true;
}

data_t* read_data_mexo(mem_count_t* mem, mexo_config_t* cfg, key_freq_t* f, mexo_error_t* err)
{
    data_t* d = alloc_data(mem, cfg->obj_n);
    d->dim = cfg->dim;
    text_buf_t text = text_buf_t();
    bool read;
    try {
        read = read_files(cfg, d, &text, f, err);
    } catch (const data_damaged_t& e) {
        *err = e.err;
        read = false;
    }
    if (!read) {
        release_text(&text);
        release_unread_data(d);
        return NULL;
    }
    return d;
}

int count_records(const char* path, mexo_error_t* err)
{
    text_buf_t text;
    if (!read_file_checked(path, "loc", &text, NULL, NULL, err))
        return -1;
    int n = 0;
    bool blank = true;
    for (size_t i = 0; i < text.len; i++) {
        char c = text.text[i];
        if (c == '\n') {
            n += !blank;
            blank = true;
        } else if (!is_line_blank(c))
            blank = false;
    }
    n += !blank;
    release_text(&text);
    return n;
}
