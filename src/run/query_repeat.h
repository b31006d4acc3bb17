/*
 * Repeated timing of one query: MEXO_REPEAT, the CPU seconds of the timed
 * calls summed up as median, minimum and maximum, and the comparison of two
 * answers that every repetition must pass.  The times are the floats the
 * CPU clock gives, so that one call's median is its time exactly.
 */
#ifndef QUERY_REPEAT_H
#define QUERY_REPEAT_H

#include <vector>

#include "data_struct.h"

/* Timed calls per query: MEXO_REPEAT from the environment when set (a
 * positive whole number; anything else stops the run with a message on
 * standard error, status 1), else 1.  Above 1 every query is answered once
 * untimed before its timed calls. */
int query_repeat_init();

typedef struct query_times {
    double median; /* median of the timed calls (mean of the two middle ones for an even count) */
    double min;    /* fastest timed call */
    double max;    /* slowest timed call */
    int repeats;   /* timed calls made */
} query_times_t;

query_times_t summarise_times(std::vector<float> times);

/* The answer's object ids in list order, held outside the memory counters:
 * what the repetitions of a query are compared by. */
std::vector<int> answer_ids(obj_set_t* S);

/* Whether two answers list the same objects in the same order at the same
 * cost. */
bool same_answer(const std::vector<int>& ids_a, double cost_a, const std::vector<int>& ids_b, double cost_b);

#endif
