/*
 * Query workload: batches of random queries whose keywords come from a band
 * of keyword frequency and whose locations lie in the data-space rectangle.
 * All draws come from rand(), in a fixed order, so a seed fixes the batch.
 */
#ifndef QUERY_GEN_H
#define QUERY_GEN_H

#include "dataset.h"
#include "key_freq.h"

/* Null for a window outside 0..100 or too few keywords in all or in the
 * window (the reason on standard output).  The keyword sets charge mem. */
query_t** gen_query_set2(mem_count_t* mem, int query_n, int key_n, range* MBR, data_t* data_v, int low, int high);
/* About the bytes a batch of query_n queries of key_n keywords in dim
 * dimensions holds, the allocator's chunk overhead included. */
double query_batch_bytes(int query_n, int key_n, int dim);
/* The same, with the dataset's counts given. */
query_t** gen_query_set_counted(mem_count_t* mem, int query_n, int key_n, range* MBR, data_t* data_v,
                                const key_freq_t* f, int low, int high);
int compare_key_freq(const void* a, const void* b);

/* Band of frequency ranks (0 = least frequent) for percentiles low..high of
 * k_num keywords; false when the band would start at k_num (no keywords). */
bool get_key_window(int k_num, int low, int high, int& valid_k_sta, int& valid_k_end);

#endif
