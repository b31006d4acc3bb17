/*
 * The context of one query: the index it reads, the query, the cost
 * measure, the options of the search, the counter its records charge, the
 * run's search statistics, the error record a failing search fills and the
 * query's limits.  Every algorithm gets it from the algorithm table's entry
 * point; the context owns none of what it points to.
 */
#ifndef QUERY_CTX_H
#define QUERY_CTX_H

#include <cstring>

#include "data_struct.h"
#include "error.h"
#include "index.h"
#include "measure.h"
#include "query_limit.h"
#include "search_stat.h"

typedef struct query_ctx {
    const index_t* idx; /* the index searched (read-only) */
    query_t* q;         /* the query */
    measure_t measure;  /* the cost measure */
    int prune_opt;      /* pruning option of the cost enumeration (algorithm 6); 0: none */
    mem_count_t* mem;   /* the counter the search's records, its answer included, charge */
    search_stat_t* stat; /* the statistics the search adds to */
    mexo_error_t err;   /* filled when the search stops at an error (its answer is then null); ERR_NONE else */
    query_limit_t limit; /* the query's limits, which q->limit points at while the search runs */
} query_ctx_t;

/* A context for q on idx under measure m, counting into mem and stat, no
 * options set, no error. */
static inline query_ctx_t query_ctx_make(const index_t* idx, query_t* q, measure_t m, mem_count_t* mem,
                                         search_stat_t* stat)
{
    query_ctx_t c;
    memset(&c, 0, sizeof c);
    c.idx = idx;
    c.q = q;
    c.measure = m;
    c.mem = mem;
    c.stat = stat;
    c.err.code = ERR_NONE;
    return c;
}

#endif
