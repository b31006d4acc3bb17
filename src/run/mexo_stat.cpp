/*
 * CPU timing from the process's CPU-time clock (user plus system time, in
 * nanoseconds), and the statistics file stat.txt, rewritten whole from
 * stat_v after every answered query; a failed write or close ends the run
 * with status 1.
 */
#include <cstdio>
#include <cstdlib>

#include "data_utility.h"
#include "text_file.h"

#define STAT_FILE "stat.txt"
#define BYTES_PER_MB 1048576.0f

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

/* The arguments are not used: everything comes from stat_v. */
void print_mexo_stat(mexo_config_t*, int)
{
    FILE* fp = fopen(STAT_FILE, "w");
    if (fp == NULL) {
        fprintf(stderr, "Cannot open the mexo_stat file.\n");
        exit(1);
    }
    fprintf(fp, "%lf\n\n", stat_v.aver_cost);
    fprintf(fp, "%f\n%f\n\n", stat_v.irtree_build_time, stat_v.q_time);
    fprintf(fp, "%f\n", stat_v.memory_max / BYTES_PER_MB);
    fprintf(fp, "%f\n\n", stat_v.tree_memory_max / BYTES_PER_MB);
    close_checked(fp, STAT_FILE);
}
