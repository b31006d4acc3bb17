/*
 * The content hash: the lanes start from fixed odd constants, each stripe
 * word is mixed into its lane by a multiply and a rotation, and the end
 * folds the lanes, the length and the unfinished stripe together.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "content_hash.h"

static const uint64_t K1 = 0x9E3779B185EBCA87ULL;
static const uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;
static const uint64_t K3 = 0x165667B19E3779F9ULL;
static const size_t FILE_CHUNK = (size_t)1 << 20;

static inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

static inline uint64_t word_at(const unsigned char* p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

static inline uint64_t mix(uint64_t lane, uint64_t w) { return rotl(lane + w * K2, 31) * K1; }

static void feed_stripes(content_hash_t* h, const unsigned char* p, size_t stripes)
{
    uint64_t a = h->lane[0], b = h->lane[1], c = h->lane[2], d = h->lane[3];
    for (size_t s = 0; s < stripes; s++, p += 32) {
        a = mix(a, word_at(p));
        b = mix(b, word_at(p + 8));
        c = mix(c, word_at(p + 16));
        d = mix(d, word_at(p + 24));
    }
    h->lane[0] = a, h->lane[1] = b, h->lane[2] = c, h->lane[3] = d;
}

void hash_start(content_hash_t* h)
{
    h->lane[0] = K1 + K2;
    h->lane[1] = K2;
    h->lane[2] = 0;
    h->lane[3] = 0 - K1;
    h->total = 0;
    h->tail_n = 0;
}

void hash_feed(content_hash_t* h, const void* data, size_t n)
{
    const unsigned char* p = (const unsigned char*)data;
    h->total += n;
    if (h->tail_n > 0) {
        size_t take = 32 - h->tail_n < n ? 32 - h->tail_n : n;
        memcpy(h->tail + h->tail_n, p, take);
        h->tail_n += take, p += take, n -= take;
        if (h->tail_n < 32)
            return;
        feed_stripes(h, h->tail, 1);
        h->tail_n = 0;
    }
    feed_stripes(h, p, n / 32);
    p += n / 32 * 32;
    h->tail_n = n % 32;
    memcpy(h->tail, p, h->tail_n);
}

uint64_t hash_end(const content_hash_t* h)
{
    uint64_t x = rotl(h->lane[0], 1) + rotl(h->lane[1], 7) + rotl(h->lane[2], 12) + rotl(h->lane[3], 18);
    x = (x ^ h->total) * K3;
    for (size_t i = 0; i < h->tail_n; i++)
        x = rotl(x ^ (h->tail[i] * K1), 11) * K2;
    x ^= x >> 33;
    x *= K2;
    x ^= x >> 29;
    x *= K3;
    return x ^ (x >> 32);
}

uint64_t hash_bytes(const void* p, size_t n)
{
    content_hash_t h;
    hash_start(&h);
    hash_feed(&h, p, n);
    return hash_end(&h);
}

bool hash_file(const char* path, uint64_t* hash, uint64_t* size)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    /* A file smaller than a chunk is read into a buffer of its size (and
     * one byte more, which finds its end in the same read). */
    struct stat st;
    size_t chunk = FILE_CHUNK;
    if (fstat(fd, &st) == 0 && st.st_size >= 0 && (uint64_t)st.st_size < FILE_CHUNK)
        chunk = (size_t)st.st_size + 1;
    std::vector<unsigned char> buf(chunk);
    content_hash_t h;
    hash_start(&h);
    for (;;) {
        ssize_t got = read(fd, buf.data(), buf.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int err = errno;
            close(fd);
            errno = err;
            return false;
        }
        if (got == 0)
            break;
        hash_feed(&h, buf.data(), (size_t)got);
    }
    close(fd);
    *hash = hash_end(&h);
    *size = h.total;
    return true;
}
