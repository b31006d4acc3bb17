/*
 * The limits' settings and a query's state.  The reason is sticky:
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

/* Half of what the process may keep resident. */
static double default_memory_cap()
{
    memory_room_t room = memory_room();
    return resident_room(&room) / 2;
}

/* Three quarters of what the process may keep resident; the address-space
 * limit.  Read once per run: the reading opens files of /proc and /sys, and
 * a query's start is inside its timed call. */
static void set_room_caps(query_limits_t* l)
{
    if (l->resident_cap >= 0 && l->address_space >= 0)
        return;
    memory_room_t room = memory_room();
    if (l->resident_cap < 0)
        l->resident_cap = resident_room(&room) * 3 / 4;
    if (l->address_space < 0)
        l->address_space = room.address_space;
}

query_limits_t query_limits_make()
{
    query_limits_t l = {-1, -1, -1, TIME_LIMIT_DEFAULT, 0, STATM_UNOPENED};
    return l;
}

bool query_memory_cap_init(query_limits_t* l, mexo_error_t* err)
{
    const char* text = getenv(MEMORY_LIMIT_VAR);
    if (text == NULL) {
        l->memory_cap = default_memory_cap();
        return true;
    }
    char* end = NULL;
    errno = 0;
    long long mb = strtoll(text, &end, 10);
    /* 2^43 MB is 8 EB: more than any machine, and exact in a double. */
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || mb <= 0 || mb > (1LL << 43))
        return error_set(err, ERR_INPUT, "%s: \"%s\" is not a positive whole number of megabytes.", MEMORY_LIMIT_VAR,
                         text);
    l->memory_cap = (double)mb * 1048576.0;
    return true;
}

void query_memory_cap_set(query_limits_t* l, double bytes) { l->memory_cap = bytes; }

bool query_time_limit_init(query_limits_t* l, mexo_error_t* err)
{
    const char* text = getenv(TIME_LIMIT_VAR);
    l->time_limit = TIME_LIMIT_DEFAULT;
    if (text == NULL)
        return true;
    char* end = NULL;
    errno = 0;
    double seconds = strtod(text, &end);
    /* A decimal number: no sign, no hexadecimal form, no "inf" or "nan". */
    bool decimal = (text[0] == '.' || (text[0] >= '0' && text[0] <= '9')) && strpbrk(text, "xX") == NULL;
    if (!decimal || *end != '\0' || errno != 0 || !(seconds > 0) || !std::isfinite(seconds))
        return error_set(err, ERR_INPUT, "%s: \"%s\" is not a positive number of seconds.", TIME_LIMIT_VAR, text);
    l->time_limit = seconds;
    return true;
}

void query_time_limit_set(query_limits_t* l, double seconds) { l->time_limit = seconds; }

double query_time_limit(const query_limits_t* l) { return l->time_limit; }

void query_resident_cap_set(query_limits_t* l, double bytes)
{
    l->resident_cap = bytes;
    l->resident_due = 0;
}

double query_memory_cap(query_limits_t* l)
{
    if (l->memory_cap < 0)
        l->memory_cap = default_memory_cap();
    return l->memory_cap;
}

void query_limit_start(query_limit_t* l, query_limits_t* run, const mem_count_t* counted, struct timespec query_sta,
                       double seconds)
{
    memset(l, 0, sizeof *l);
    l->run = run;
    l->counted = counted;
    l->sta = query_sta;
    l->seconds = seconds;
    l->clock_read = !(seconds < SHORT_LIMIT_SECONDS);
    l->hit = QUERY_LIMIT_NONE;
    l->active = true;
    query_memory_cap(run);
    set_room_caps(run);
    l->gauge.counted_cap = run->memory_cap;
}

void query_limit_end(query_limit_t* l)
{
    /* What a query stopped at a cap has released goes back to the system,
     * so that the resident size of the next query starts low again. */
    if (l->hit == QUERY_LIMIT_MEMORY)
        malloc_trim(0);
    l->active = false;
    l->hit = QUERY_LIMIT_NONE;
}

static void stop_at_memory(query_limit_t* l, double cap)
{
    l->hit = QUERY_LIMIT_MEMORY;
    l->passed = cap;
}

static bool is_time_out(const query_limit_t* l, const struct timespec* now)
{
    return GetTime(&l->sta, now) > l->seconds;
}

static double smaller(double a, double b) { return a < b ? a : b; }

/* Takes the sizes at the query's first test, the growth ratios once the
 * counted memory has grown enough, and derives the counted cap.  The sizes
 * are within their caps here, so the cap is never below the counted size
 * at the first test. */
static void gauge_memory(query_limit_t* l, double resident, double mapped)
{
    memory_gauge_t& gauge = l->gauge;
    const query_limits_t* run = l->run;
    double counted = l->counted->v;
    if (!gauge.set) {
        gauge.set = true;
        gauge.counted = counted;
        gauge.resident = resident;
        gauge.mapped = mapped;
        gauge.mapped_stop =
            run->address_space >= MEMORY_UNLIMITED ? MEMORY_UNLIMITED : (mapped + run->address_space) / 2;
        gauge.resident_per_counted = gauge.mapped_per_counted = RESIDENT_PER_COUNTED;
    } else if (counted - gauge.counted >= RATIO_MIN_GROWTH) {
        double grown = counted - gauge.counted;
        gauge.resident_per_counted = std::fmax(1.0, (resident - gauge.resident) / grown);
        gauge.mapped_per_counted = std::fmax(MAPPED_PER_COUNTED_MIN, (mapped - gauge.mapped) / grown);
    }
    double by_resident = gauge.counted + (run->resident_cap - gauge.resident) / gauge.resident_per_counted;
    double by_mapped = gauge.counted + (gauge.mapped_stop - gauge.mapped) / gauge.mapped_per_counted;
    gauge.counted_cap = smaller(run->memory_cap, smaller(by_resident, by_mapped));
}

/* The resident and mapped sizes, read at most once per
 * RESIDENT_TEST_SECONDS: true when one is past its cap, which then stops
 * the query; otherwise they update the gauge. */
static bool sizes_above_caps(query_limit_t* l, const struct timespec* now)
{
    query_limits_t* run = l->run;
    double process_seconds = (double)now->tv_sec + 1e-9 * (double)now->tv_nsec;
    if (process_seconds < run->resident_due)
        return false;
    run->resident_due = process_seconds + RESIDENT_TEST_SECONDS;
    double resident, mapped;
    if (!memory_in_use(&run->statm_fd, &resident, &mapped))
        return false;
    if (resident > run->resident_cap)
        stop_at_memory(l, run->resident_cap);
    else if (l->gauge.set && mapped > l->gauge.mapped_stop)
        stop_at_memory(l, l->gauge.mapped_stop);
    else
        gauge_memory(l, resident, mapped);
    return l->hit != QUERY_LIMIT_NONE;
}

query_limit_reason query_limit_test(query_limit_t* l)
{
    if (l == NULL)
        return QUERY_LIMIT_NONE;
    if (!l->active || l->hit != QUERY_LIMIT_NONE)
        return l->hit;
    l->steps = 0;
    l->clock_read = true;
    struct timespec now;
    GetCurTime(&now);
    if (l->counted->v > l->gauge.counted_cap)
        stop_at_memory(l, l->gauge.counted_cap);
    else if (sizes_above_caps(l, &now))
        return l->hit;
    else if (is_time_out(l, &now))
        l->hit = QUERY_LIMIT_TIME;
    return l->hit;
}

bool query_limit_reached_after(query_limit_t* l, long work)
{
    if (l == NULL || !l->active)
        return false;
    if (l->hit != QUERY_LIMIT_NONE)
        return true;
    l->steps += work;
    if (l->counted->v > l->gauge.counted_cap)
        stop_at_memory(l, l->gauge.counted_cap);
    else if (l->steps >= QUERY_LIMIT_TIME_STEPS || !l->clock_read)
        return query_limit_test(l) != QUERY_LIMIT_NONE;
    return l->hit != QUERY_LIMIT_NONE;
}

bool query_limit_reached(query_limit_t* l) { return query_limit_reached_after(l, 1); }

query_limit_reason query_limit_hit(const query_limit_t* l) { return l == NULL ? QUERY_LIMIT_NONE : l->hit; }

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

void query_limit_report(const query_limit_t* l)
{
    if (l->hit == QUERY_LIMIT_MEMORY)
        printf("Memory limit of %.0f MB reached: the query ends with its best set so far.\n",
               l->passed / 1048576.0);
    else if (l->hit == QUERY_LIMIT_TIME)
        printf("Time limit of %g s reached: the query ends with its best set so far.\n", l->seconds);
}
