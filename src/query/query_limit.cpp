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
#include "memory_room.h"
#include "query_limit.h"

/* A step of the searches that call query_limit_reached (one combination,
 * one pair of groups) takes well under a microsecond to a few; 1024 of
 * them stay far below the second a query may overrun its limit by. */
#define QUERY_LIMIT_TIME_STEPS 1024
/* Reading the resident and mapped sizes costs a read of /proc, some
 * microseconds: they are read at most once per 10 ms of the process's CPU
 * time (and at the first test after the resident cap is set), in which the
 * searches' allocations add a few tens of MB at most, well within the
 * quarter of the memory the resident cap leaves; the counted cap derived
 * from them is tested at every step in between. */
#define RESIDENT_TEST_SECONDS 0.01
/* A limit below about the time of QUERY_LIMIT_TIME_STEPS steps is tested
 * at a query's first step too; longer ones save that clock read. */
#define SHORT_LIMIT_SECONDS 0.001
#define MEMORY_LIMIT_VAR "MEXO_MEMORY_LIMIT_MB"
#define TIME_LIMIT_VAR "MEXO_TIME_LIMIT_S"
#define TIME_LIMIT_DEFAULT 3600.0

/* Resident bytes per counted byte a search is first assumed to take: the
 * allocator's overhead on the searches' small records comes close to the
 * counted figure again (1.75 measured on algorithm 3). */
#define RESIDENT_PER_COUNTED 2.0
/* The least mapped growth per counted byte assumed once measured: reused
 * free memory maps nothing new until it runs out. */
#define MAPPED_PER_COUNTED_MIN 0.5
/* Counted growth after which the measured ratio replaces the assumed one. */
#define RATIO_MIN_GROWTH (16.0 * 1048576.0)

static double memory_cap = -1;   /* bytes of counted memory; negative until set */
static double resident_cap = -1; /* bytes of resident memory; negative until set */
static double address_space = -1; /* the address-space limit; negative until read */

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

static memory_gauge_t gauge;
static double limit_passed;      /* the cap that ended the query, for its line */
static struct timespec limit_sta; /* the query's start */
static double limit_seconds;      /* CPU seconds allowed */
static double time_limit = TIME_LIMIT_DEFAULT; /* CPU seconds per query of the run */
static long limit_steps;       /* calls since the last time test */
static bool limit_clock_read;  /* no first-step time test is due */
static double resident_due;    /* process CPU seconds of the next resident-size test */
static query_limit_reason limit_hit;
static bool limit_active;      /* between query_limit_start and query_limit_end */

/* Half of what the process may keep resident. */
static double default_memory_cap()
{
    memory_room_t room = memory_room();
    return resident_room(&room) / 2;
}

/* Three quarters of what the process may keep resident; the address-space
 * limit.  Read once per run: the reading opens files of /proc and /sys, and
 * a query's start is inside its timed call. */
static void set_room_caps()
{
    if (resident_cap >= 0 && address_space >= 0)
        return;
    memory_room_t room = memory_room();
    if (resident_cap < 0)
        resident_cap = resident_room(&room) * 3 / 4;
    if (address_space < 0)
        address_space = room.address_space;
}

bool query_memory_cap_init(mexo_error_t* err)
{
    const char* text = getenv(MEMORY_LIMIT_VAR);
    if (text == NULL) {
        memory_cap = default_memory_cap();
        return true;
    }
    char* end = NULL;
    errno = 0;
    long long mb = strtoll(text, &end, 10);
    /* 2^43 MB is 8 EB: more than any machine, and exact in a double. */
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || mb <= 0 || mb > (1LL << 43))
        return error_set(err, ERR_INPUT, "%s: \"%s\" is not a positive whole number of megabytes.", MEMORY_LIMIT_VAR,
                         text);
    memory_cap = (double)mb * 1048576.0;
    return true;
}

void query_memory_cap_set(double bytes) { memory_cap = bytes; }

bool query_time_limit_init(mexo_error_t* err)
{
    const char* text = getenv(TIME_LIMIT_VAR);
    time_limit = TIME_LIMIT_DEFAULT;
    if (text == NULL)
        return true;
    char* end = NULL;
    errno = 0;
    double seconds = strtod(text, &end);
    /* A decimal number: no sign, no hexadecimal form, no "inf" or "nan". */
    bool decimal = (text[0] == '.' || (text[0] >= '0' && text[0] <= '9')) && strpbrk(text, "xX") == NULL;
    if (!decimal || *end != '\0' || errno != 0 || !(seconds > 0) || !std::isfinite(seconds))
        return error_set(err, ERR_INPUT, "%s: \"%s\" is not a positive number of seconds.", TIME_LIMIT_VAR, text);
    time_limit = seconds;
    return true;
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
        memory_cap = default_memory_cap();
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
    set_room_caps();
    memset(&gauge, 0, sizeof gauge);
    gauge.counted_cap = memory_cap;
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

static double smaller(double a, double b) { return a < b ? a : b; }

/* Takes the sizes at the query's first test, the growth ratios once the
 * counted memory has grown enough, and derives the counted cap.  The sizes
 * are within their caps here, so the cap is never below the counted size
 * at the first test. */
static void gauge_memory(double resident, double mapped)
{
    double counted = stat_v.memory_v;
    if (!gauge.set) {
        gauge.set = true;
        gauge.counted = counted;
        gauge.resident = resident;
        gauge.mapped = mapped;
        gauge.mapped_stop = address_space >= MEMORY_UNLIMITED ? MEMORY_UNLIMITED : (mapped + address_space) / 2;
        gauge.resident_per_counted = gauge.mapped_per_counted = RESIDENT_PER_COUNTED;
    } else if (counted - gauge.counted >= RATIO_MIN_GROWTH) {
        double grown = counted - gauge.counted;
        gauge.resident_per_counted = std::fmax(1.0, (resident - gauge.resident) / grown);
        gauge.mapped_per_counted = std::fmax(MAPPED_PER_COUNTED_MIN, (mapped - gauge.mapped) / grown);
    }
    double by_resident = gauge.counted + (resident_cap - gauge.resident) / gauge.resident_per_counted;
    double by_mapped = gauge.counted + (gauge.mapped_stop - gauge.mapped) / gauge.mapped_per_counted;
    gauge.counted_cap = smaller(memory_cap, smaller(by_resident, by_mapped));
}

/* The resident and mapped sizes, read at most once per
 * RESIDENT_TEST_SECONDS: true when one is past its cap, which then stops
 * the query; otherwise they update the gauge. */
static bool sizes_above_caps(const struct timespec* now)
{
    double process_seconds = (double)now->tv_sec + 1e-9 * (double)now->tv_nsec;
    if (process_seconds < resident_due)
        return false;
    resident_due = process_seconds + RESIDENT_TEST_SECONDS;
    double resident, mapped;
    if (!memory_in_use(&resident, &mapped))
        return false;
    if (resident > resident_cap)
        stop_at_memory(resident_cap);
    else if (gauge.set && mapped > gauge.mapped_stop)
        stop_at_memory(gauge.mapped_stop);
    else
        gauge_memory(resident, mapped);
    return limit_hit != QUERY_LIMIT_NONE;
}

query_limit_reason query_limit_test()
{
    if (!limit_active || limit_hit != QUERY_LIMIT_NONE)
        return limit_hit;
    limit_steps = 0;
    limit_clock_read = true;
    struct timespec now;
    GetCurTime(&now);
    if (stat_v.memory_v > gauge.counted_cap)
        stop_at_memory(gauge.counted_cap);
    else if (sizes_above_caps(&now))
        return limit_hit;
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
    if (stat_v.memory_v > gauge.counted_cap)
        stop_at_memory(gauge.counted_cap);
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
