/*
 * A file replaced whole: written under a temporary name beside it, flushed
 * to disk and renamed over it only when complete, so that the old file
 * stays as it was, byte for byte, until the new one is whole.  At most one
 * replacement is pending at a time; its temporary file is removed when the
 * replacement is abandoned (a failed write does so, and so does the driver
 * before it stops at an error), and on SIGTERM, SIGINT, SIGHUP and SIGXFSZ
 * (the signal then ends the process as it would have).  A path naming a device or a FIFO is written in place: there is
 * nothing to keep.
 */
#ifndef REPLACE_FILE_H
#define REPLACE_FILE_H

#include <cstdio>

/* Creates the temporary file for path (a symbolic link is followed, so the
 * file it names is the one replaced) and returns a stream writing it, or
 * null with errno set. */
FILE* replace_begin(const char* path);
/* Flushes the stream, closes it, brings the temporary file to disk and
 * renames it over the file; false, errno set, the temporary file removed
 * and the old file untouched, when any step fails. */
bool replace_commit(FILE* fp);
/* Removes the pending temporary file, if any. */
void replace_abandon();

#endif
