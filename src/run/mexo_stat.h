/*
 * The statistics file stat.txt, rewritten whole from stat_v.
 */
#ifndef MEXO_STAT_H
#define MEXO_STAT_H

#define STAT_FILE "stat.txt"

/* Rewrites stat.txt from stat_v. */
void print_mexo_stat();

#endif
