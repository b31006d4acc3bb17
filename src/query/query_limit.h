/*
 * Limits of one query's search: CPU seconds since the query began and
 * a cap on the counted memory (stat_v.memory_v).  A search starts the
 * limits once per query, asks query_limit_reached at its steps and ends
 * them; once a limit is reached it stays reached until the end, so every
 * loop of the search can unwind on the same answer.
 */
#ifndef QUERY_LIMIT_H
#define QUERY_LIMIT_H

#include <ctime>

#include "error.h"

enum query_limit_reason {
    QUERY_LIMIT_NONE,   /* within both limits */
    QUERY_LIMIT_TIME,   /* more user CPU seconds than allowed */
    QUERY_LIMIT_MEMORY, /* counted memory above the cap */
};

/* The cap: MEXO_MEMORY_LIMIT_MB from the environment when set (a positive
 * whole number of megabytes; anything else is an error), else half of what the process may keep
 * resident (physical memory, or its control group's limit when smaller).
 * Whatever the cap, a query also stops when the process's resident size
 * passes three quarters of that, or its mapped size grows by half of the
 * address space left when it began: the counted sizes leave out the allocator's
 * overhead, which for the searches' small records comes close to the
 * counted figure again, and the system keeps the rest.  Between the
 * resident and mapped tests the counted cap is lowered to where, at the
 * growth ratios measured in the query, they would be passed. */
bool query_memory_cap_init(mexo_error_t* err);
void query_memory_cap_set(double bytes);
void query_resident_cap_set(double bytes);
double query_memory_cap();

/* The CPU seconds a query may take: MEXO_TIME_LIMIT_S from the environment
 * when set (a positive number, decimals allowed; anything else is an
 * error), else 3600. */
bool query_time_limit_init(mexo_error_t* err);
void query_time_limit_set(double seconds);
double query_time_limit();

/* Starts the limits of a query that began at query_sta (GetCurTime),
 * allowing seconds of CPU time; query_limit_end lifts them. */
void query_limit_start(struct timespec query_sta, double seconds);
void query_limit_end();

/* Reason the query must stop, tested now. */
query_limit_reason query_limit_test();

/* True once a limit is reached.  Counted memory is tested at every call,
 * time at every QUERY_LIMIT_TIME_STEPS-th call (about a millisecond of
 * search), at every query_limit_test and, under a limit below a
 * millisecond, at a query's first call; the resident size at those tests,
 * at most once per 10 ms of CPU time. */
bool query_limit_reached();
/* The same for a step that did about work times the usual work: it counts
 * as that many calls.  A scan of n records, a distance or keyword test
 * each, is n / QUERY_LIMIT_OPS_PER_STEP steps. */
bool query_limit_reached_after(long work);
#define QUERY_LIMIT_OPS_PER_STEP 32

query_limit_reason query_limit_hit();

/* The reason as queries.csv's status: "ok", "time-limit" or "memory-limit". */
const char* query_limit_status(query_limit_reason reason);

/* The line on standard output for a query stopped by a limit. */
void query_limit_report();

#endif
