/*
 * CPU timing from the process's CPU-time clock (user plus system time, in
 * nanoseconds).
 */
#include <cstdio>
#include <cstdlib>

#include "cpu_time.h"

void GetCurTime(struct timespec* curTime)
{
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, curTime) != 0) {
        fprintf(stderr, "The running time info couldn't be collected successfully.\n");
        exit(1);
    }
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
