/*
 * 32-bit position words: the union of two words, bit by bit (the
 * single-bit operations are inline in bit_operator.h).
 */
#include "bit_operator.h"

void union_bit(unsigned int& v1, unsigned int v2)
{
    for (int i = 0; i < 32; i++)
        if (get_k_bit(v2, i) == 1)
            insert_k_bit(v1, i);
}
