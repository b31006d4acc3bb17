/*
 * CPU time of the process (user plus system), in seconds.  GetTime gives
 * the seconds between two snapshots of GetCurTime.
 */
#ifndef CPU_TIME_H
#define CPU_TIME_H

#include <ctime>

void GetCurTime(struct timespec* curTime);
float GetTime(const struct timespec* timeStart, const struct timespec* timeEnd);

#endif
