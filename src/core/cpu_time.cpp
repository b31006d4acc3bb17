/*
 * CPU timing from the process's CPU-time clock (user plus system time, in
 * nanoseconds).
 */
#include "cpu_time.h"

bool cpu_clock_check(mexo_error_t* err)
{
    struct timespec t;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return error_set(err, ERR_CLOCK, "The running time info couldn't be collected successfully.");
    return true;
}

/* The clock id is fixed and curTime valid, so once cpu_clock_check has
 * succeeded clock_gettime has no reason left to fail (an unknown clock and
 * a bad address are its only ones); a failure all the same reads as zero. */
void GetCurTime(struct timespec* curTime)
{
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, curTime) != 0)
        curTime->tv_sec = curTime->tv_nsec = 0;
}

/* Seconds and nanoseconds are differenced field by field, so a negative
 * nanosecond difference is balanced by the seconds; the sum is taken in
 * double and only then narrowed. */
float GetTime(const struct timespec* timeStart, const struct timespec* timeEnd)
{
    double sec = (double)(timeEnd->tv_sec - timeStart->tv_sec);
    double nsec = (double)(timeEnd->tv_nsec - timeStart->tv_nsec);
    return (float)(sec + nsec * 1e-9);
}
