/*
 * A 64-bit hash of byte contents, for telling whether a file is the one a
 * snapshot was made from and whether a snapshot is intact: four lanes of
 * multiply-rotate rounds over 32-byte stripes, then a final mix of the lanes,
 * the length and the last bytes.  Fed in pieces of any size, it gives the
 * hash of the whole; it is no defence against a deliberate forgery.
 */
#ifndef CONTENT_HASH_H
#define CONTENT_HASH_H

#include <cstddef>
#include <cstdint>

typedef struct content_hash {
    uint64_t lane[4];
    uint64_t total;          /* bytes fed */
    unsigned char tail[32];  /* bytes of an unfinished stripe */
    size_t tail_n;
} content_hash_t;

void hash_start(content_hash_t* h);
void hash_feed(content_hash_t* h, const void* p, size_t n);
uint64_t hash_end(const content_hash_t* h);
uint64_t hash_bytes(const void* p, size_t n);

/* The hash and size of a file read through to its end; false (errno set)
 * when it cannot be opened or read. */
bool hash_file(const char* path, uint64_t* hash, uint64_t* size);

#endif
