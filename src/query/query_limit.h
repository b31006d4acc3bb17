/*
 * Limits of one query's search: CPU seconds since the query began and
 * a cap on the counted memory (the search's query counter).  A run's settings are a
 * query_limits_t its owner keeps; each query's state is a query_limit_t
 * started from them, asked at the search's steps and ended.  Once a limit
 * is reached it stays reached until the end, so every loop of the search
 * can unwind on the same answer; a null state is a search without limits.
 */
#ifndef QUERY_LIMIT_H
#define QUERY_LIMIT_H

#include <ctime>

#include "error.h"
#include "mem_count.h"

enum query_limit_reason {
    QUERY_LIMIT_NONE,   /* within both limits */
    QUERY_LIMIT_TIME,   /* more user CPU seconds than allowed */
    QUERY_LIMIT_MEMORY, /* counted memory above the cap */
};

/* The settings of a run: caps, CPU seconds per query and when the resident
 * size is next read (it carries over from query to query). */
typedef struct query_limits {
    double memory_cap;    /* bytes of counted memory; negative until set */
    double resident_cap;  /* bytes of resident memory; negative until set */
    double address_space; /* the address-space limit; negative until read */
    double time_limit;    /* CPU seconds per query */
    double resident_due;  /* process CPU seconds of the next resident-size test */
    int statm_fd;         /* where the resident size is read, kept open: the test
                             comes every few milliseconds (memory_room.h) */
} query_limits_t;

/* Settings with no cap set yet and the default CPU seconds. */
query_limits_t query_limits_make();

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
bool query_memory_cap_init(query_limits_t* l, mexo_error_t* err);
void query_memory_cap_set(query_limits_t* l, double bytes);
void query_resident_cap_set(query_limits_t* l, double bytes);
double query_memory_cap(query_limits_t* l);

/* The CPU seconds a query may take: MEXO_TIME_LIMIT_S from the environment
 * when set (a positive number, decimals allowed; anything else is an
 * error), else 3600. */
bool query_time_limit_init(query_limits_t* l, mexo_error_t* err);
void query_time_limit_set(query_limits_t* l, double seconds);
double query_time_limit(const query_limits_t* l);

/* The counted cap of the query being answered: memory_cap, or less where
 * the resident size would pass resident_cap, or the mapped size its stop,
 * first at the ratios of resident and mapped growth to counted growth
 * measured since the query's first memory test, so that the test made at
 * every step stops it in time.  The mapped stop is half of the address
 * space left at that test: memory the allocator holds free from earlier
 * queries is reused without growing the mapped size, and a container that
 * grows asks for twice its size while it still holds the old block. */
typedef struct memory_gauge {
    bool set;              /* the query's first memory test was made */
    double counted, resident, mapped; /* the sizes then */
    double mapped_stop;    /* the mapped size that stops the query */
    double resident_per_counted, mapped_per_counted; /* growth ratios */
    double counted_cap;    /* the cap derived from them */
} memory_gauge_t;

/* The limits' state of one query, between query_limit_start and
 * query_limit_end. */
typedef struct query_limit {
    query_limits_t* run;      /* the run's settings (not owned) */
    const mem_count_t* counted; /* the counter the search charges, whose bytes the cap bounds (not owned) */
    memory_gauge_t gauge;
    double passed;            /* the cap that ended the query, for its line */
    struct timespec sta;      /* the query's start */
    double seconds;           /* CPU seconds allowed */
    long steps;               /* calls since the last time test */
    bool clock_read;          /* no first-step time test is due */
    query_limit_reason hit;   /* sticky until the end */
    bool active;              /* between start and end */
} query_limit_t;

/* Starts l for a query that began at query_sta (GetCurTime) under run's
 * caps, allowing seconds of CPU time, its counted memory that of counted;
 * query_limit_end lifts them. */
void query_limit_start(query_limit_t* l, query_limits_t* run, const mem_count_t* counted, struct timespec query_sta,
                       double seconds);
void query_limit_end(query_limit_t* l);

/* Reason the query must stop, tested now. */
query_limit_reason query_limit_test(query_limit_t* l);

/* True once a limit is reached.  Counted memory is tested at every call,
 * time at every QUERY_LIMIT_TIME_STEPS-th call (about a millisecond of
 * search), at every query_limit_test and, under a limit below a
 * millisecond, at a query's first call; the resident size at those tests,
 * at most once per 10 ms of CPU time. */
bool query_limit_reached(query_limit_t* l);
/* The same for a step that did about work times the usual work: it counts
 * as that many calls.  A scan of n records, a distance or keyword test
 * each, is n / QUERY_LIMIT_OPS_PER_STEP steps. */
bool query_limit_reached_after(query_limit_t* l, long work);
#define QUERY_LIMIT_OPS_PER_STEP 32

query_limit_reason query_limit_hit(const query_limit_t* l);

/* The reason as queries.csv's status: "ok", "time-limit" or "memory-limit". */
const char* query_limit_status(query_limit_reason reason);

/* The line on standard output for a query stopped by a limit. */
void query_limit_report(const query_limit_t* l);

#endif
