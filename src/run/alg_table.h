/*
 * The algorithm table: the one place that says, per algorithm number, its
 * label, its entry point, the cost measures it accepts, the measures it
 * answers exactly and its limits.  The driver's dispatch, the configuration
 * check, `mexo --list-algorithms` and the README's table all follow it.
 */
#ifndef ALG_TABLE_H
#define ALG_TABLE_H

#include <cstdio>
#include <ctime>

#include "config.h"
#include "data_struct.h"
#include "error.h"
#include "measure.h"
#include "query_ctx.h"
#include "query_limit.h"

/* A set of cost measures: bit m stands for measure m. */
typedef unsigned int measure_set_t;
#define MEASURE_BIT(m) (1u << (m))
#define MEASURES_ALL (MEASURE_BIT(MEASURE_LAST + 1) - MEASURE_BIT(MEASURE_FIRST))
#define MEASURES_NONE 0u

typedef struct alg_entry {
    int alg_opt;                       /* number in config.txt */
    const char* label;                 /* printed (with a colon) before the first query */
    obj_set_t* (*run)(query_ctx_t* c); /* entry point; null answer: a keyword nobody holds, or c->err filled */
    measure_set_t accepts;             /* measures the configuration check lets through */
    measure_set_t exact;               /* measures answered with a least-cost set */
    int max_q_key_n;                   /* most query keywords; 0: no limit */
    const char* limit_why;             /* reason of the limit, for its message */
} alg_entry_t;

/* The answer of algorithm cfg->alg_opt to q on idx (null for an unknown
 * number), under cfg's measure and limits from query_sta, the
 * query's start time: a search that reaches one returns its best covering
 * set so far, prints the limit's line, tells it in stop and adds 1 to
 * cntTimeOut.  A search that fails gives null and its error in err, which
 * is cleared otherwise.  The search's records, the answer included, charge
 * mem (the memory cap applies to it), and its counts go to stat.  masks
 * (null: none) is the caller's mask record for idx, kept from query to
 * query. */
obj_set_t* call_alg(mem_count_t* mem, search_stat_t* stat, mexo_config_t* cfg, const index_t* idx, kw_masks_t* masks,
                    query_limits_t* limits, query_t* q, struct timespec query_sta, int& cntTimeOut,
                    query_limit_reason& stop, mexo_error_t* err);

/* a's entry point on c, with the context's limits and masks lent to the
 * query while it runs (query_ctx_begin). */
obj_set_t* alg_run(const alg_entry_t* a, query_ctx_t* c);

int alg_table_size();
const alg_entry_t* alg_table_entry(int pos);
/* The entry of an algorithm number, or null. */
const alg_entry_t* find_alg(int alg_opt);
/* The label of an algorithm number, or null. */
const char* alg_label(int alg_opt);
bool measure_in(measure_set_t set, int measure);

/* A measure set as "1,2,5" ("-" when empty) into buf of cap bytes; with
 * sep ", " and last " and " as "1, 2 and 5" instead. */
void format_measures(measure_set_t set, const char* sep, const char* last, char* buf, size_t cap);

/* The table for scripts: a header line, then one line per algorithm in
 * table order, fields separated by one tab:
 *   alg_opt  label  accepts  exact  limits
 * accepts and exact as "1,2,3"; "-" for an empty set or no limit; a limit
 * as "q_key_n<=20". */
void print_alg_table(FILE* fp);

#endif
