/*
 * CPU time of the process (user plus system), in seconds.  GetTime gives
 * the seconds between two snapshots of GetCurTime.  The driver checks once
 * that the clock can be read; readings after that cannot fail.
 */
#ifndef CPU_TIME_H
#define CPU_TIME_H

#include <ctime>

#include "error.h"

/* False, err filled, when the process's CPU-time clock cannot be read. */
bool cpu_clock_check(mexo_error_t* err);
void GetCurTime(struct timespec* curTime);
float GetTime(const struct timespec* timeStart, const struct timespec* timeEnd);

#endif
