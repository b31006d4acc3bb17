/*
 * CPU timing from the process's resource usage.
 */
#include <cstdio>
#include <cstdlib>

#include "cpu_time.h"

void GetCurTime(struct rusage* curTime)
{
    if (getrusage(RUSAGE_SELF, curTime) != 0) {
        fprintf(stderr, "The running time info couldn't be collected successfully.\n");
        exit(1);
    }
}

/* Seconds and microseconds are differenced field by field, so a negative
 * microsecond difference is balanced by the seconds. */
static float elapsed(const struct timeval* sta, const struct timeval* end)
{
    float sec = (float)(end->tv_sec - sta->tv_sec);
    float usec = (float)(end->tv_usec - sta->tv_usec);
    return (float)(sec + usec * 0.000001);
}

void GetTime(struct rusage* timeStart, struct rusage* timeEnd, float* userTime, float* sysTime)
{
    *userTime = elapsed(&timeStart->ru_utime, &timeEnd->ru_utime);
    *sysTime = elapsed(&timeStart->ru_stime, &timeEnd->ru_stime);
}
