/*
 * 32-bit position words: position k (0..31) is the bit of value 2^(31 - k),
 * so position 0 is the most significant bit.  The tree file stores these
 * words as unsigned decimals, so the numbering is part of the file format.
 * A position outside 0..31 reads as -1 and is never changed; setting and
 * clearing test the position first, so no change ever carries into a
 * neighbour.  The single-bit operations are inline: the build's inner loops
 * call them for every keyword they move.
 */
#ifndef BIT_OPERATOR_H
#define BIT_OPERATOR_H

static inline int get_k_bit(unsigned int v, int k)
{
    if (k < 0 || k > 31)
        return -1;
    return (int)((v >> (31 - k)) & 1u);
}

static inline void insert_k_bit(unsigned int& v, int k)
{
    if (get_k_bit(v, k) == 0)
        v += 1u << (31 - k);
}

static inline void delete_k_bit(unsigned int& v, int k)
{
    if (get_k_bit(v, k) == 1)
        v -= 1u << (31 - k);
}

void union_bit(unsigned int& v1, unsigned int v2);

#endif
