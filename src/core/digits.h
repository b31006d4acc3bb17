/*
 * Decimal digits read eight bytes at a time.  Every function loads up to 16
 * bytes at p, so p must lie in a buffer with that much readable memory after
 * it, such as a whole file's text with its slack (text_file.h); a byte past
 * the text is NUL, which is no digit, so a run never reaches beyond it.
 */
#ifndef DIGITS_H
#define DIGITS_H

#include <cstdint>
#include <cstring>

static inline uint64_t load_8_bytes(const char* p)
{
    uint64_t x;
    memcpy(&x, p, 8);
    return x;
}

/* The number of leading digit bytes of the eight bytes x (the first in the
 * lowest byte); d holds each byte less '0'.  The first byte that is no digit
 * is the lowest whose value less '0' exceeds 9 or wraps: a wrap's borrow
 * reaches only later bytes. */
static inline int digit_run(uint64_t x, uint64_t& d)
{
    d = x - 0x3030303030303030ULL;
    uint64_t stop = (d | (d + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
    return stop == 0 ? 8 : __builtin_ctzll(stop) / 8;
}

/* Eight digit values, one a byte, the first in the lowest byte, as their
 * number: neighbours paired, then the pairs, then the quadruples. */
static inline uint64_t eight_digits(uint64_t d)
{
    d = d * 10 + (d >> 8);
    return (((d & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
            (((d >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
           32;
}

/* The first n (1..8) digit values of d as their number. */
static inline uint64_t leading_digits(uint64_t d, int n)
{
    return eight_digits(d << (8 * (8 - n)));
}

/* The run of decimal digits at p as a number in v, and its length; 0 when
 * there is none or it is longer than max_digits (at most 15). */
static inline int digits_at(const char* p, int max_digits, uint64_t& v)
{
    static const uint64_t POW10_8[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    uint64_t d, e;
    int n = digit_run(load_8_bytes(p), d);
    if (n < 8) {
        if (n == 0 || n > max_digits)
            return 0;
        v = leading_digits(d, n);
        return n;
    }
    int r = digit_run(load_8_bytes(p + 8), e);
    if (8 + r > max_digits)
        return 0;
    v = eight_digits(d) * POW10_8[r] + (r > 0 ? leading_digits(e, r) : 0);
    return 8 + r;
}

#endif
