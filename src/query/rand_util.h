/*
 * Random helpers of query generation; all draws come from rand().
 */
#ifndef RAND_UTIL_H
#define RAND_UTIL_H

int rand_i(int min, int max);
float rand_f(float min_v, float max_v);
bool is_old(int* rand_v, int cur, int var);

#endif
