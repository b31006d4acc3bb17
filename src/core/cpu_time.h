/*
 * CPU time of the process from its resource usage, in seconds.
 */
#ifndef CPU_TIME_H
#define CPU_TIME_H

#include <sys/resource.h>

void GetCurTime(struct rusage* curTime);
void GetTime(struct rusage* timeStart, struct rusage* timeEnd, float* userTime, float* sysTime);

#endif
