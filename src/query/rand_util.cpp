/*
 * Random helpers of query generation.  Every draw is one rand() call, so a
 * seed fixes the whole sequence; the degenerate cases draw nothing.
 */
#include <cstdlib>

#include "rand_util.h"

/* min == max returns min without consuming a random number. */
int rand_i(int min, int max)
{
    if (min > max)
        return 0;
    if (min == max)
        return min;
    return min + rand() % (max - min + 1);
}

/* r = rand() / 2^31 in float arithmetic (RAND_MAX rounds to 2^31 as a
 * float), so r lies in [0, 1]. */
float rand_f(float min_v, float max_v)
{
    if (min_v > max_v)
        return 0;
    float r = (float)rand() / 2147483648.0f;
    return (max_v - min_v) * r + min_v;
}

bool is_old(int* rand_v, int cur, int var)
{
    for (int i = 0; i < cur; i++)
        if (rand_v[i] == var)
            return true;
    return false;
}
