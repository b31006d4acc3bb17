/*
 * The statistics file stat.txt, rewritten whole from stat_v after every
 * answered query; a failed write or close ends the run with status 1.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "data_struct.h"
#include "mexo_stat.h"
#include "run_stop.h"
#include "text_file.h"

#define BYTES_PER_MB 1048576.0f

void print_mexo_stat()
{
    FILE* fp = fopen(STAT_FILE, "w");
    if (fp == NULL) {
        fprintf(stderr, "Cannot open the mexo_stat file %s: %s.\n", STAT_FILE, strerror(errno));
        exit(1);
    }
    fprintf(fp, "%lf\n\n", stat_v.aver_cost);
    fprintf(fp, "%f\n%f\n\n", stat_v.irtree_build_time, stat_v.q_time);
    fprintf(fp, "%f\n", stat_v.memory_max / BYTES_PER_MB);
    fprintf(fp, "%f\n\n", stat_v.tree_memory_max / BYTES_PER_MB);
    mexo_error_t err;
    if (!close_checked(fp, STAT_FILE, &err))
        stop_run(&err);
}
