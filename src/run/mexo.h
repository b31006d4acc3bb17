/*
 * The run driver: one whole experiment from config.txt to stat.txt, and the
 * call of one algorithm by its number.
 */
#ifndef MEXO_H
#define MEXO_H

#include <ctime>

#include "config.h"
#include "data_struct.h"
#include "index.h"
#include "query_limit.h"

void mexo();

/* The answer of algorithm cfg->alg_opt to q (null for an unknown number),
 * under the query limits from query_sta, the query's start time; stop
 * tells which limit ended the search, and a stopped search adds 1 to
 * cntTimeOut. */
obj_set_t* call_alg(mexo_config_t* cfg, const index_t* idx, query_t* q, struct timespec query_sta, int& cntTimeOut,
                    query_limit_reason& stop);

#endif
