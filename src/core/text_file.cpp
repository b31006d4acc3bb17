/*
 * Whole-file reads and buffered, checked writes.  Numbers are formatted with
 * std::to_chars into the buffer; the buffer goes to the stream in blocks of
 * OUT_BLOCK bytes, so the stream's own buffering adds nothing.
 */
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <charconv>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc.h"
#include "digits.h"
#include "replace_file.h"
#include "text_file.h"

static const size_t OUT_BLOCK = 1 << 20;  /* bytes collected before one fwrite */
static const size_t OUT_SLACK = 64;       /* room for the longest single item */

/* Mapped files being read.  A file cut short under its reader takes the
 * mapping's pages past its new end away, and touching them raises SIGBUS;
 * the handler then ends the run with a message naming the file.  A SIGBUS
 * elsewhere gets the default action.  A signal handler is given no record
 * of ours, only the faulting address, so this table, and whether the
 * handler is installed, are the process's: one slot per file mapped at
 * once, whichever reader mapped it. */
static const int WATCHED_MAX = 4;   /* files mapped at once */
static const int MESSAGE_MAX = 4200; /* a path and the words around it */

typedef struct watched_text {
    const char* area;            /* the mapping, or null when the slot is free */
    size_t span;                 /* its bytes */
    char message[MESSAGE_MAX];   /* what the handler writes */
    size_t message_len;
} watched_text_t;

static watched_text_t watched[WATCHED_MAX];

/* Nothing can be returned from a fault inside a scanner's loop, and only
 * async-signal-safe calls are allowed here, so the handler itself ends the
 * process: the message was formatted beforehand, and the outputs are as
 * safe as at any stop (a replaced file is only renamed over once whole). */
static void on_bus_error(int sig, siginfo_t* info, void*)
{
    const char* at = (const char*)info->si_addr;
    for (int i = 0; i < WATCHED_MAX; i++)
        if (watched[i].area != NULL && at >= watched[i].area && at < watched[i].area + watched[i].span) {
            ssize_t written = write(STDERR_FILENO, watched[i].message, watched[i].message_len);
            (void)written;
            _exit(1);
        }
    signal(sig, SIG_DFL); /* the access is made again and ends the process */
}

bool watch_mapping(const char* area, size_t span, const char* message)
{
    static bool handler = false;
    if (!handler) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = on_bus_error;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, NULL);
        handler = true;
    }
    for (int i = 0; i < WATCHED_MAX; i++)
        if (watched[i].area == NULL) {
            int n = snprintf(watched[i].message, MESSAGE_MAX, "%s", message);
            watched[i].message_len = n < 0 ? 0 : n < MESSAGE_MAX ? (size_t)n : MESSAGE_MAX - 1;
            watched[i].span = span;
            watched[i].area = area;
            return true;
        }
    return false;
}

/* False when every slot is taken: the file is then copied instead. */
static bool watch(const char* area, size_t span, const char* path)
{
    char message[MESSAGE_MAX];
    snprintf(message, sizeof message, "%s: the file became shorter while it was read.\n", path);
    return watch_mapping(area, span, message);
}

void unwatch_mapping(const char* area)
{
    for (int i = 0; i < WATCHED_MAX; i++)
        if (watched[i].area == area)
            watched[i].area = NULL;
}

/* An area of at least len + TEXT_SLACK zero bytes. */
static char* text_area(size_t len, size_t* span)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    *span = ((len + TEXT_SLACK) / page + 1) * page;
    void* area = mmap(NULL, *span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return area == MAP_FAILED ? NULL : (char*)area;
}

/* The file mapped over the area's start, with its pages present unless
 * they are to be made present as they are read: the copy a read would
 * make, and the faults of fresh pages, are spared.  The bytes
 * past the file's end stay zero.  False (errno 0) when the file is shorter
 * by then than it was when opened. */
static bool map_file(int fd, size_t len, char* area, bool populate)
{
    int flags = MAP_PRIVATE | MAP_FIXED | (populate ? MAP_POPULATE : 0);
    if (len > 0 && mmap(area, len, PROT_READ, flags, fd, 0) == MAP_FAILED)
        return false;
    struct stat st;
    errno = 0;
    return fstat(fd, &st) == 0 && (size_t)st.st_size >= len;
}

void release_text(text_buf_t* buf)
{
    if (buf->mapped > 0) {
        unwatch_mapping(buf->text);
        munmap((void*)buf->text, buf->mapped);
    }
    buf->text = NULL;
    buf->len = 0;
    buf->mapped = 0;
    buf->streamed = false;
    buf->present = 0;
    buf->dropped = 0;
}

/* A streamed text's pages go back TEXT_STRETCH bytes behind its reader and
 * are made present TEXT_STRETCH ahead of it, in steps of TEXT_STRETCH: a few
 * calls to the kernel per stretch, and at most four stretches resident. */
static const size_t TEXT_STRETCH = 4 << 20;

void text_advance(text_buf_t* buf, const char* at)
{
    if (!buf->streamed)
        return;
    size_t done = (size_t)(at - buf->text);
    if (done + TEXT_STRETCH > buf->present && buf->present < buf->len) {
        size_t to = buf->present + 2 * TEXT_STRETCH < buf->len ? buf->present + 2 * TEXT_STRETCH : buf->len;
        /* A hint only: a page it misses (or a file cut short) faults as usual. */
        madvise((char*)buf->text + buf->present, to - buf->present, MADV_POPULATE_READ);
        buf->present = to;
    }
    /* Whole stretches from the page-aligned start: whole pages. */
    while (done > buf->dropped + 2 * TEXT_STRETCH) {
        madvise((char*)buf->text + buf->dropped, TEXT_STRETCH, MADV_DONTNEED);
        buf->dropped += TEXT_STRETCH;
    }
}

/* Reads bytes from..to of the file into text; false when it ends sooner. */
static bool read_span(int fd, char* text, size_t from, size_t to, int* err)
{
    while (from < to) {
        ssize_t got = read(fd, text + from, to - from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *err = got < 0 ? errno : 0;
            return false;
        }
        from += (size_t)got;
    }
    return true;
}

/* Opened without waiting for a writer (a FIFO) and tested before a byte is
 * read: a device or a FIFO never ends, a directory holds no text. */
static const char* open_regular(const char* path, int* fd, size_t* len)
{
    *fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (*fd < 0)
        return strerror(errno);
    struct stat st;
    const char* why = NULL;
    if (fstat(*fd, &st) != 0)
        why = strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a directory";
    else if (!S_ISREG(st.st_mode))
        why = "it is not a regular file";
    if (why != NULL) {
        close(*fd);
        return why;
    }
    fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK);
    *len = (size_t)st.st_size;
    return NULL;
}

const char* const TEXT_HEAD_REJECTED = "its first records are out of form";

/* The file's first TEXT_HEAD bytes, in a buffer of this call's own followed
 * by TEXT_SLACK NULs, for check; null, or why the whole file is not read:
 * the check rejected the head, or the file ends sooner (*err). */
static const char* check_head(int fd, text_head_check check, void* ctx, int* err)
{
    char head[TEXT_HEAD + TEXT_SLACK];
    if (!read_span(fd, head, 0, TEXT_HEAD, err))
        return "";
    memset(head + TEXT_HEAD, 0, TEXT_SLACK);
    text_buf_t h = {head, TEXT_HEAD, 0, false, 0, 0};
    if (!check(&h, ctx))
        return TEXT_HEAD_REJECTED;
    if (lseek(fd, 0, SEEK_SET) != 0) {
        *err = errno;
        return "";
    }
    return NULL;
}

static const char* read_file(const char* path, text_buf_t* buf, text_head_check check, void* ctx, bool streamed)
{
    int fd;
    size_t len = 0;
    const char* why = open_regular(path, &fd, &len);
    if (why != NULL)
        return why;
    int err = 0;
    /* The whole file is made resident only once its head passed. */
    const char* head_why = len <= TEXT_HEAD || check == NULL ? NULL : check_head(fd, check, ctx, &err);
    if (head_why == TEXT_HEAD_REJECTED) {
        close(fd);
        return head_why;
    }
    bool whole = head_why == NULL;
    size_t span;
    char* text = whole ? text_area(len, &span) : NULL;
    if (whole && text == NULL)
        err = ENOMEM;
    bool mapped = text != NULL && watch(text, span, path);
    if (mapped) {
        whole = map_file(fd, len, text, !streamed);
        if (!whole) {
            err = errno;
            unwatch_mapping(text);
        }
    } else {
        whole = text != NULL && read_span(fd, text, 0, len, &err);
    }
    close(fd);
    if (!whole) {
        if (text != NULL)
            munmap(text, span);
        return err != 0 ? strerror(err) : "it became shorter while it was read";
    }
    buf->text = text;
    buf->len = len;
    buf->mapped = span;
    buf->streamed = streamed && mapped;
    buf->present = 0;
    buf->dropped = 0;
    return NULL;
}

const char* read_whole_file(const char* path, text_buf_t* buf, text_head_check check, void* ctx)
{
    return read_file(path, buf, check, ctx, false);
}

const char* read_streamed_file(const char* path, text_buf_t* buf, text_head_check check, void* ctx)
{
    return read_file(path, buf, check, ctx, true);
}

const char* head_lines_end(const text_buf_t* head)
{
    const char* nl = (const char*)memrchr(head->text, '\n', head->len);
    return nl == NULL ? NULL : nl + 1;
}

bool write_error(mexo_error_t* err, const char* path, int errno_value)
{
    return error_set(err, ERR_WRITE, "Cannot write %s: %s.", path, strerror(errno_value != 0 ? errno_value : EIO));
}

bool close_checked(FILE* fp, const char* path, mexo_error_t* err)
{
    errno = 0;
    if (fflush(fp) != 0 || ferror(fp)) {
        int e = errno;
        fclose(fp);
        return write_error(err, path, e);
    }
    if (fclose(fp) != 0)
        return write_error(err, path, errno);
    return true;
}

static void out_init(out_file_t* o, FILE* fp, const char* path, bool owned)
{
    o->fp = fp;
    o->path = path;
    o->owned = owned;
    o->buf = (char*)alloc_zeroed(OUT_BLOCK + OUT_SLACK, 1);
    o->len = 0;
    o->failed = 0;
}

bool out_open_replacing(out_file_t* o, const char* path)
{
    FILE* fp = replace_begin(path);
    if (fp == NULL)
        return false;
    out_init(o, fp, path, true);
    return true;
}

void out_attach(out_file_t* o, FILE* fp, const char* name) { out_init(o, fp, name, false); }

/* Writes n bytes unless an earlier write failed; keeps the first failure. */
static void out_write(out_file_t* o, const char* s, size_t n)
{
    if (o->failed == 0 && n > 0 && fwrite(s, 1, n, o->fp) != n)
        o->failed = errno != 0 ? errno : EIO;
}

static void out_flush(out_file_t* o)
{
    out_write(o, o->buf, o->len);
    o->len = 0;
}

bool out_close(out_file_t* o, mexo_error_t* err)
{
    out_flush(o);
    free(o->buf);
    o->buf = NULL;
    if (o->owned && o->failed != 0) {
        fclose(o->fp);
        replace_abandon();
    } else if ((o->owned ? !replace_commit(o->fp) : fflush(o->fp) != 0) && o->failed == 0) {
        o->failed = errno;
    }
    return o->failed == 0 || write_error(err, o->path, o->failed);
}

/* Room for n more bytes. */
static char* out_room(out_file_t* o, size_t n)
{
    if (o->len + n > OUT_BLOCK + OUT_SLACK)
        out_flush(o);
    return o->buf + o->len;
}

void out_bytes(out_file_t* o, const char* s, size_t n)
{
    if (n > OUT_SLACK) {
        out_flush(o);
        out_write(o, s, n);
        return;
    }
    memcpy(out_room(o, n), s, n);
    o->len += n;
}

void out_str(out_file_t* o, const char* s) { out_bytes(o, s, strlen(s)); }

void out_char(out_file_t* o, char c)
{
    *out_room(o, 1) = c;
    o->len++;
}

void out_field(out_file_t* o, const char* s, size_t n, int width)
{
    out_bytes(o, s, n);
    for (int i = (int)n; i < width; i++)
        out_char(o, ' ');
}

void out_int_field(out_file_t* o, long v, int width)
{
    char s[24];
    char* end = std::to_chars(s, s + sizeof s, v).ptr;
    out_field(o, s, (size_t)(end - s), width);
}

void out_hex_field(out_file_t* o, unsigned v, int width)
{
    char s[16];
    char* end = std::to_chars(s, s + sizeof s, v, 16).ptr;
    for (char* c = s; c < end; c++)
        if (*c >= 'a' && *c <= 'f')
            *c = (char)(*c - 'a' + 'A');
    out_field(o, s, (size_t)(end - s), width);
}

void out_uint(out_file_t* o, unsigned v)
{
    char* at = out_room(o, 16);
    o->len += (size_t)(std::to_chars(at, at + 16, v).ptr - at);
}

/* Plain decimals: the digits as a whole number m up to 2^53, exact in
 * double, times the double nearest 10^-e for a fraction of e digits, e up
 * to 22.  The two roundings leave the product within three units of its
 * last place of m / 10^e.  Rounding the product to float gives the float
 * nearest the text unless the product lies within four such units of a
 * midpoint between two floats (its 29 lowest mantissa bits then within 4
 * of 2^28), where the side of the midpoint the text lies on is not known;
 * such values, and any outside the normal float range, are left to
 * std::from_chars. */
static const size_t FAST_FLOAT_ROOM = 40; /* bytes after the sign that the digit runs may load */

/* The digits of a plain decimal at q (past its sign), two runs of at most 15
 * read eight bytes at a time, as m, their count and the fraction's length,
 * with q moved past them; false, q unmoved, for any other shape or when end
 * is too near for the loads, which then never pass end. */
static bool scan_plain_digits(const char*& q, const char* end, uint64_t& m, int& digits, int& frac)
{
    static const uint64_t POW10_INT[16] = {1,         10,         100,         1000,         10000,
                                           100000,    1000000,    10000000,    100000000,    1000000000,
                                           10000000000ULL,        100000000000ULL,           1000000000000ULL,
                                           10000000000000ULL,     100000000000000ULL,        1000000000000000ULL};
    if ((size_t)(end - q) < FAST_FLOAT_ROOM)
        return false;
    uint64_t whole, part = 0;
    int n = digits_at(q, 15, whole);
    if (n == 0)
        return false;
    frac = 0;
    if (q[n] == '.' && (frac = digits_at(q + n + 1, 15, part)) == 0)
        return false;
    digits = n + frac;
    if (digits > 19)
        return false;
    m = whole * POW10_INT[frac] + part;
    q += frac > 0 ? n + 1 + frac : n;
    return true;
}

std::from_chars_result read_float(const char* p, const char* end, float& v)
{
    static const double TENTHS[23] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                      1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                      1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
    const char* q = p;
    bool neg = q < end && *q == '-';
    if (neg)
        q++;
    uint64_t m = 0;
    int digits = 0, frac = 0;
    if (!scan_plain_digits(q, end, m, digits, frac)) {
        for (; q < end && (unsigned char)(*q - '0') < 10; q++, digits++)
            m = m * 10 + (uint64_t)(*q - '0');
        if (digits > 0 && q < end && *q == '.')
            for (q++; q < end && (unsigned char)(*q - '0') < 10; q++, digits++, frac++)
                m = m * 10 + (uint64_t)(*q - '0');
    }
    bool plain = digits > 0 && digits <= 19 && frac <= 22 && m <= (1ULL << 53) &&
                 !(q < end && (*q == 'e' || *q == 'E'));
    if (!plain)
        return std::from_chars(p, end, v);
    double d = (double)m * TENTHS[frac];
    if (m != 0) {
        uint64_t bits;
        memcpy(&bits, &d, sizeof bits);
        uint64_t low = bits & ((1ULL << 29) - 1);
        if (d < 0x1p-126 || d > FLT_MAX || (low >= (1ULL << 28) - 4 && low <= (1ULL << 28) + 4))
            return std::from_chars(p, end, v);
    }
    v = neg ? -(float)d : (float)d;
    return std::from_chars_result{q, std::errc()};
}

int float_text(float f, char* s) { return (int)(std::to_chars(s, s + FLOAT_TEXT_MAX, f).ptr - s); }
