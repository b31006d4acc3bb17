/*
 * The context of one query: the index it reads, the query, the cost
 * measure, the options of the search, the counter its records charge, the
 * run's search statistics, the error record a failing search fills, the
 * query's limits and the keyword masks of its searches.  Every algorithm
 * gets it from the algorithm table's entry point; the context owns none of
 * what it points to.  The query holds the limits and the masks between
 * query_ctx_begin and query_ctx_end.
 */
#ifndef QUERY_CTX_H
#define QUERY_CTX_H

#include <cstring>

#include "data_struct.h"
#include "error.h"
#include "index.h"
#include "keyword_mask.h"
#include "measure.h"
#include "node_relevance.h"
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
    kw_masks_t* masks;   /* the keyword masks the searches use, kept by the caller from query to query
                            for this index only; null: none, every keyword test scans */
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

/* Lends the context's limits and masks to its query for one search; the
 * masks are readied for the index's tree first. */
static inline void query_ctx_begin(query_ctx_t* c)
{
    if (c->masks != NULL)
        masks_serve_tree(c->masks, &c->idx->tree);
    c->q->limit = &c->limit;
    c->q->masks = c->masks;
}

/* Takes them back once the search is over. */
static inline void query_ctx_end(query_ctx_t* c)
{
    c->q->limit = NULL;
    c->q->masks = NULL;
}

#endif
