/*
 * The statistics file stat.txt, rewritten whole after every answer.
 */
#ifndef MEXO_STAT_H
#define MEXO_STAT_H

#define STAT_FILE "stat.txt"

/* The figures of stat.txt, in its order. */
typedef struct run_figures {
    double aver_cost;       /* average cost of the answers so far */
    float tree_seconds;     /* CPU seconds of the tree build and save, or of the load */
    float q_time;           /* average CPU seconds per query */
    double query_memory_mb; /* peak counted query memory */
    double index_memory_mb; /* peak counted index memory */
} run_figures_t;

/* Rewrites stat.txt. */
void print_mexo_stat(const run_figures_t* f);

#endif
