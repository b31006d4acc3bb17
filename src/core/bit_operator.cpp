/*
 * 32-bit position words.  Position k is the bit of value 2^(31 - k); a
 * position outside 0..31 reads as -1 and is never changed.  Setting and
 * clearing test the position first, so no change ever carries into a neighbour.
 */
#include "bit_operator.h"

int get_k_bit(unsigned int v, int k)
{
    if (k < 0 || k > 31)
        return -1;
    return (int)((v >> (31 - k)) & 1u);
}

void insert_k_bit(unsigned int& v, int k)
{
    if (get_k_bit(v, k) == 0)
        v += 1u << (31 - k);
}

void delete_k_bit(unsigned int& v, int k)
{
    if (get_k_bit(v, k) == 1)
        v -= 1u << (31 - k);
}

void union_bit(unsigned int& v1, unsigned int v2)
{
    for (int i = 0; i < 32; i++)
        if (get_k_bit(v2, i) == 1)
            insert_k_bit(v1, i);
}
