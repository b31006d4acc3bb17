/*
 * The run driver: one whole experiment from config.txt to stat.txt, and the
 * call of one algorithm by its number.
 */
#ifndef MEXO_H
#define MEXO_H

#include <ctime>

#include "config.h"
#include "data_struct.h"

void mexo();

/* The answer of algorithm cfg->alg_opt to q (null for an unknown number);
 * query_sta is the query's start time for the algorithm with a time limit. */
obj_set_t* call_alg(mexo_config_t* cfg, query_t* q, struct timespec query_sta, int& cntTimeOut);

#endif
