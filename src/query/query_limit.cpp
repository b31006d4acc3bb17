/*
 * State of the limits of the query being answered.  The reason is sticky:
 * it changes from QUERY_LIMIT_NONE at most once per query and goes back at
 * its end; outside a query no limit applies.  The CPU clock is read at most
 * once every QUERY_LIMIT_TIME_STEPS calls of query_limit_reached, and at
 * the first call under a limit below a millisecond, so that a limit shorter
 * than a search's set-up stops it at its first test.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

#include "cpu_time.h"
#include "globals.h"
#include "query_limit.h"

/* A step of the searches that call query_limit_reached (one combination,
 * one pair of groups) takes well under a microsecond to a few; 1024 of
 * them stay far below the second a query may overrun its limit by. */
#define QUERY_LIMIT_TIME_STEPS 1024
/* Reading the resident size costs a file open and read, about 10 us: it
 * is read at most once per 10 ms of the process's CPU time (and at the
 * first test after its cap is set), in which the searches' allocations add
 * a few tens of MB at most, well within the quarter of the memory the
 * resident cap leaves. */
#define RESIDENT_TEST_SECONDS 0.01
/* A limit below about the time of QUERY_LIMIT_TIME_STEPS steps is tested
 * at a query's first step too; longer ones save that clock read. */
#define SHORT_LIMIT_SECONDS 0.001
#define MEMORY_LIMIT_VAR "MEXO_MEMORY_LIMIT_MB"
#define TIME_LIMIT_VAR "MEXO_TIME_LIMIT_S"
#define TIME_LIMIT_DEFAULT 3600.0

static double memory_cap = -1;   /* bytes of counted memory; negative until set */
static double resident_cap = -1; /* bytes of resident memory; negative until set */
static double limit_passed;      /* the cap that ended the query, for its line */
static struct timespec limit_sta; /* the query's start */
static double limit_seconds;      /* CPU seconds allowed */
static double time_limit = TIME_LIMIT_DEFAULT; /* CPU seconds per query of the run */
static long limit_steps;       /* calls since the last time test */
static bool limit_clock_read;  /* no first-step time test is due */
static double resident_due;    /* process CPU seconds of the next resident-size test */
static query_limit_reason limit_hit;
static bool limit_active;      /* between query_limit_start and query_limit_end */

static double physical_memory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return 1e300; /* unknown: no cap but the time limit */
    return (double)pages * (double)page_size;
}

static double half_physical_memory() { return physical_memory() / 2; }

/* The process's resident bytes, or 0 when they cannot be read. */
static double resident_memory()
{
    FILE* fp = fopen("/proc/self/statm", "r");
    long total = 0, resident = 0;
    bool read = fp != NULL && fscanf(fp, "%ld %ld", &total, &resident) == 2;
    if (fp != NULL)
        fclose(fp);
    return read ? (double)resident * (double)sysconf(_SC_PAGESIZE) : 0;
}

void query_memory_cap_init()
{
    const char* text = getenv(MEMORY_LIMIT_VAR);
    if (text == NULL) {
        memory_cap = half_physical_memory();
        return;
    }
    char* end = NULL;
    errno = 0;
    long long mb = strtoll(text, &end, 10);
    /* 2^43 MB is 8 EB: more than any machine, and exact in a double. */
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || mb <= 0 || mb > (1LL << 43)) {
        fprintf(stderr, "%s: \"%s\" is not a positive whole number of megabytes.\n", MEMORY_LIMIT_VAR, text);
        exit(1);
    }
    memory_cap = (double)mb * 1048576.0;
}

void query_memory_cap_set(double bytes) { memory_cap = bytes; }

void query_time_limit_init()
{
    const char* text = getenv(TIME_LIMIT_VAR);
    time_limit = TIME_LIMIT_DEFAULT;
    if (text == NULL)
        return;
    char* end = NULL;
    errno = 0;
    double seconds = strtod(text, &end);
    /* A decimal number: no sign, no hexadecimal form, no "inf" or "nan". */
    bool decimal = (text[0] == '.' || (text[0] >= '0' && text[0] <= '9')) && strpbrk(text, "xX") == NULL;
    if (!decimal || *end != '\0' || errno != 0 || !(seconds > 0) || !std::isfinite(seconds)) {
        fprintf(stderr, "%s: \"%s\" is not a positive number of seconds.\n", TIME_LIMIT_VAR, text);
        exit(1);
    }
    time_limit = seconds;
}

void query_time_limit_set(double seconds) { time_limit = seconds; }

double query_time_limit() { return time_limit; }

void query_resident_cap_set(double bytes)
{
    resident_cap = bytes;
    resident_due = 0;
}

double query_memory_cap()
{
    if (memory_cap < 0)
        memory_cap = half_physical_memory();
    return memory_cap;
}

void query_limit_start(struct timespec query_sta, double seconds)
{
    limit_sta = query_sta;
    limit_seconds = seconds;
    limit_steps = 0;
    limit_clock_read = !(seconds < SHORT_LIMIT_SECONDS);
    limit_hit = QUERY_LIMIT_NONE;
    limit_active = true;
    query_memory_cap();
    if (resident_cap < 0)
        resident_cap = physical_memory() * 3 / 4;
}

void query_limit_end()
{
    /* What a query stopped at a cap has released goes back to the system,
     * so that the resident size of the next query starts low again. */
    if (limit_hit == QUERY_LIMIT_MEMORY)
        malloc_trim(0);
    limit_active = false;
    limit_hit = QUERY_LIMIT_NONE;
}

static void stop_at_memory(double cap)
{
    limit_hit = QUERY_LIMIT_MEMORY;
    limit_passed = cap;
}

static bool is_time_out(const struct timespec* now) { return GetTime(&limit_sta, now) > limit_seconds; }

static bool resident_above_cap(const struct timespec* now)
{
    double process_seconds = (double)now->tv_sec + 1e-9 * (double)now->tv_nsec;
    if (process_seconds < resident_due)
        return false;
    resident_due = process_seconds + RESIDENT_TEST_SECONDS;
    return resident_memory() > resident_cap;
}

query_limit_reason query_limit_test()
{
    if (!limit_active || limit_hit != QUERY_LIMIT_NONE)
        return limit_hit;
    limit_steps = 0;
    limit_clock_read = true;
    struct timespec now;
    GetCurTime(&now);
    if (stat_v.memory_v > memory_cap)
        stop_at_memory(memory_cap);
    else if (resident_above_cap(&now))
        stop_at_memory(resident_cap);
    else if (is_time_out(&now))
        limit_hit = QUERY_LIMIT_TIME;
    return limit_hit;
}

bool query_limit_reached_after(long work)
{
    if (!limit_active)
        return false;
    if (limit_hit != QUERY_LIMIT_NONE)
        return true;
    limit_steps += work;
    if (stat_v.memory_v > memory_cap)
        stop_at_memory(memory_cap);
    else if (limit_steps >= QUERY_LIMIT_TIME_STEPS || !limit_clock_read)
        return query_limit_test() != QUERY_LIMIT_NONE;
    return limit_hit != QUERY_LIMIT_NONE;
}

bool query_limit_reached() { return query_limit_reached_after(1); }

query_limit_reason query_limit_hit() { return limit_hit; }

const char* query_limit_status(query_limit_reason reason)
{
    switch (reason) {
    case QUERY_LIMIT_TIME:
        return "time-limit";
    case QUERY_LIMIT_MEMORY:
        return "memory-limit";
    default:
        return "ok";
    }
}

void query_limit_report()
{
    if (limit_hit == QUERY_LIMIT_MEMORY)
        printf("Memory limit of %.0f MB reached: the query ends with its best set so far.\n",
               limit_passed / 1048576.0);
    else if (limit_hit == QUERY_LIMIT_TIME)
        printf("Time limit of %g s reached: the query ends with its best set so far.\n", limit_seconds);
}
