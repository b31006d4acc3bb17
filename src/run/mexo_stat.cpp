/*
 * The statistics file stat.txt, rewritten whole after every
 * answered query; a failed write or close ends the run with status 1.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "mexo_stat.h"
#include "run_stop.h"
#include "text_file.h"

void print_mexo_stat(const run_figures_t* f)
{
    FILE* fp = fopen(STAT_FILE, "w");
    if (fp == NULL) {
        fprintf(stderr, "Cannot open the mexo_stat file %s: %s.\n", STAT_FILE, strerror(errno));
        exit(1);
    }
    fprintf(fp, "%lf\n\n", f->aver_cost);
    fprintf(fp, "%f\n%f\n\n", f->tree_seconds, f->q_time);
    fprintf(fp, "%f\n", f->query_memory_mb);
    fprintf(fp, "%f\n\n", f->index_memory_mb);
    mexo_error_t err;
    if (!close_checked(fp, STAT_FILE, &err))
        stop_run(&err);
}
