/*
 * Keyword-subset words and unordered lists of them.  Every list starts with
 * a dummy head and inserts at the front; a node belongs to one list at a
 * time and duplicates are allowed.  Each node or set allocated here adds its
 * accounted size to the counter it is given and its release gives it back.
 */
#include <cstdlib>

#include "alloc.h"
#include "bit_operator.h"
#include "sum_alg.h"

bit_node_t* alloc_bit_node(mem_count_t* mem)
{
    bit_node_t* bit_node_v = (bit_node_t*)alloc_zeroed(1, sizeof(bit_node_t));
    mem_add(mem, SIZE_BIT_NODE);
    return bit_node_v;
}

bit_node_t* copy_bit_node(mem_count_t* mem, bit_node_t* bit_node_v)
{
    bit_node_t* copy = alloc_bit_node(mem);
    copy->bit_string = bit_node_v->bit_string;
    return copy;
}

bit_set_t* alloc_bit_set(mem_count_t* mem)
{
    bit_set_t* bit_set_v = (bit_set_t*)alloc_zeroed(1, sizeof(bit_set_t));
    bit_set_v->mem = mem;
    mem_add(mem, SIZE_BIT_SET);
    bit_set_v->p_head = alloc_bit_node(mem);
    return bit_set_v;
}

bool bit_set_find(bit_set_t* bit_set_v, bit_node_t* bit_node_v)
{
    for (bit_node_t* b = bit_set_v->p_head->next; b != NULL; b = b->next)
        if (b->bit_string == bit_node_v->bit_string)
            return true;
    return false;
}

/* Links the node itself, not a copy, right after the head. */
void bit_set_insert(bit_set_t* bit_set_v, bit_node_t* bit_node_v)
{
    bit_node_v->next = bit_set_v->p_head->next;
    bit_set_v->p_head->next = bit_node_v;
    bit_set_v->bit_n++;
}

/* Removes only the occurrence nearest the front. */
bool bit_set_remove(bit_set_t* bit_set_v, bit_node_t* bit_node_v)
{
    for (bit_node_t* prev = bit_set_v->p_head; prev->next != NULL; prev = prev->next) {
        bit_node_t* b = prev->next;
        if (b->bit_string == bit_node_v->bit_string) {
            prev->next = b->next;
            release_bit_node(bit_set_v->mem, b);
            bit_set_v->bit_n--;
            return true;
        }
    }
    return false;
}

/* Walks positions 0..31 from the most significant bit, keeping a set bit
 * before clearing it, so leaves come in decreasing numeric order; front
 * insertion then leaves the list in increasing order from the head. */
static void find_all_bit_set_sub(bit_set_t* bit_set_v, int k, unsigned int bit)
{
    if (k == 32) {
        bit_node_t* b = alloc_bit_node(bit_set_v->mem);
        b->bit_string = bit;
        bit_set_insert(bit_set_v, b);
        return;
    }
    if (get_k_bit(bit, k) == 1) {
        find_all_bit_set_sub(bit_set_v, k + 1, bit);
        delete_k_bit(bit, k);
    }
    find_all_bit_set_sub(bit_set_v, k + 1, bit);
}

bit_set_t* find_all_bit_set(mem_count_t* mem, bit_node_t* bit_node_v)
{
    bit_set_t* bit_set_v = alloc_bit_set(mem);
    find_all_bit_set_sub(bit_set_v, 0, bit_node_v->bit_string);
    return bit_set_v;
}

/* Keyword i of the array is bit 2^i, that is position 31 - i; keywords not
 * in the array, and indices of 32 and more, set nothing. */
bit_node_t* psi_to_bit_node(mem_count_t* mem, double* a, int size, psi_t* psi_v)
{
    bit_node_t* bit_node_v = alloc_bit_node(mem);
    for (k_node_t* k = psi_v->k_head->next; k != NULL; k = k->next) {
        for (int i = 0; i < size; i++) {
            if (a[i] == k->key) {
                insert_k_bit(bit_node_v->bit_string, 31 - i);
                break;
            }
        }
    }
    return bit_node_v;
}

unsigned int map_to_integer(bit_node_t* bit_node_v) { return bit_node_v->bit_string; }

void release_bit_node(mem_count_t* mem, bit_node_t* bit_node_v)
{
    free(bit_node_v);
    mem_sub(mem, SIZE_BIT_NODE);
}

void release_bit_set(bit_set_t* bit_set_v)
{
    if (bit_set_v == NULL)
        return;
    bit_node_t* b = bit_set_v->p_head;
    while (b != NULL) {
        bit_node_t* next = b->next;
        release_bit_node(bit_set_v->mem, b);
        b = next;
    }
    mem_sub(bit_set_v->mem, SIZE_BIT_SET);
    free(bit_set_v);
}
