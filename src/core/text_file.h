/*
 * Text files read whole and written through a buffer.  A whole file is one
 * block whose last byte is followed by TEXT_SLACK NUL bytes, so a scanner
 * may load a few words at once near the end without testing it; the block
 * is a private mapping of the file, and a file cut short while it is mapped
 * ends the run with "PATH: the file became shorter while it was read." and
 * status 1 at the first access to a lost page (never with SIGBUS).  An
 * out_file owns its buffer and its stream; its first failed write is kept
 * and drops the writes after it, and out_close reports it as an error
 * naming the file and the system's reason.
 */
#ifndef TEXT_FILE_H
#define TEXT_FILE_H

#include <charconv>
#include <cstddef>
#include <cstdio>

#include "error.h"

static const size_t TEXT_SLACK = 64; /* NUL bytes after a whole file's text */

typedef struct text_buf {
    const char* text; /* the file's bytes, then TEXT_SLACK NULs; owned by the caller, given back by release_text */
    size_t len;    /* number of bytes before the NULs */
    size_t mapped; /* bytes of the mapping holding text */
    bool streamed; /* a file mapping whose pages text_advance makes present and gives back */
    size_t present; /* streamed: bytes from the start made present so far */
    size_t dropped; /* streamed: bytes from the start given back (whole pages) */
} text_buf_t;

/* Bytes read first from a larger file, for its reader to check the first
 * records before the rest is made resident. */
static const size_t TEXT_HEAD = 64 << 10;

/* Looks at the first TEXT_HEAD bytes of a larger file (followed by
 * TEXT_SLACK NULs; a record may be cut at their end); false, with the
 * reason kept in ctx, when they show the file is not what it should be. */
typedef bool (*text_head_check)(const text_buf_t* head, void* ctx);

/* What read_whole_file returns when check rejected the head. */
extern const char* const TEXT_HEAD_REJECTED;

/* Reads the whole of a regular file, calling check (when not null) on its
 * head first; returns null, TEXT_HEAD_REJECTED, or why the file cannot be
 * read: the system's reason, or that it is not a regular file, or that it
 * shrank while read. */
const char* read_whole_file(const char* path, text_buf_t* buf, text_head_check check, void* ctx);
/* As read_whole_file, for a reader that moves through the text once from
 * start to end: the file's pages are made present a stretch ahead of the
 * reader and given back once it is a stretch past them (text_advance), so
 * the file is never resident whole.  Bytes given back read again from the
 * file if touched (a mapping of a file); a copied file is kept whole. */
const char* read_streamed_file(const char* path, text_buf_t* buf, text_head_check check, void* ctx);
/* The reader of a streamed text has reached at: pages further than a
 * stretch behind are given back, the next stretch is made present.  Does
 * nothing for a text read whole. */
void text_advance(text_buf_t* buf, const char* at);
void release_text(text_buf_t* buf);

/* Any mapping of a file, watched as the whole files are: a SIGBUS at an
 * address of the span bytes from area (the file cut short under it) writes
 * message to standard error and ends the run with status 1.  False when
 * every slot is taken. */
bool watch_mapping(const char* area, size_t span, const char* message);
void unwatch_mapping(const char* area);
/* The end of the last whole line of the head (just past its line end), or
 * null when the head holds none. */
const char* head_lines_end(const text_buf_t* head);

typedef struct out_file {
    FILE* fp;         /* the stream written to */
    const char* path; /* its name, for messages */
    bool owned;       /* the stream writes a temporary file that out_close renames over path */
    char* buf;        /* pending bytes */
    size_t len;       /* bytes pending in buf */
    int failed;       /* errno of the first failed write, 0 while none; later writes are dropped */
} out_file_t;

/* Opens a file to be replaced whole (replace_file.h): until out_close has
 * succeeded, path keeps its old contents whatever happens to the run;
 * false (errno set) when the temporary file cannot be created. */
bool out_open_replacing(out_file_t* o, const char* path);
/* Writes to an open stream (standard output) that out_close flushes only. */
void out_attach(out_file_t* o, FILE* fp, const char* name);
/* Flushes; an opened file is then closed and put in place of the old one,
 * or, after a failed write, removed with the old one left as it was.
 * False, err filled ("Cannot write PATH: REASON."), when any write failed. */
bool out_close(out_file_t* o, mexo_error_t* err);

void out_bytes(out_file_t* o, const char* s, size_t n);
void out_str(out_file_t* o, const char* s);
void out_char(out_file_t* o, char c);
/* Left-justified in a field of width characters, like printf's "%-Ns". */
void out_field(out_file_t* o, const char* s, size_t n, int width);
void out_int_field(out_file_t* o, long v, int width);      /* "%-Ni" */
void out_hex_field(out_file_t* o, unsigned v, int width);  /* "%-NX" */
void out_uint(out_file_t* o, unsigned v);                  /* "%u" */

/* The float the text at p starts with, read exactly as std::from_chars
 * reads it (the same value, end and error); plain decimals of up to 19
 * digits without an exponent take a shorter way. */
std::from_chars_result read_float(const char* p, const char* end, float& v);

/* Writes f in its shortest form that reads back to the same float;
 * returns the number of characters written to s (at most FLOAT_TEXT_MAX). */
static const int FLOAT_TEXT_MAX = 24; /* "-1.17549435e-38" is 15; ample */
int float_text(float f, char* s);

/* Fills err with "Cannot write PATH: REASON." for the errno value
 * (EIO when 0) and returns false. */
bool write_error(mexo_error_t* err, const char* path, int errno_value);
/* Checks every earlier write to fp and closes it; false, err filled, on a
 * failure. */
bool close_checked(FILE* fp, const char* path, mexo_error_t* err);

#endif
