/*
 * 32-bit position words: position k (0..31) is the bit of value 2^(31 - k),
 * so position 0 is the most significant bit.  The tree file stores these
 * words as unsigned decimals, so the numbering is part of the file format.
 */
#ifndef BIT_OPERATOR_H
#define BIT_OPERATOR_H

int get_k_bit(unsigned int v, int k);
void insert_k_bit(unsigned int& v, int k);
void delete_k_bit(unsigned int& v, int k);
void union_bit(unsigned int& v1, unsigned int v2);

#endif
