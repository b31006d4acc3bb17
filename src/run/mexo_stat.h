/*
 * The statistics file stat.txt, rewritten whole from stat_v.
 */
#ifndef MEXO_STAT_H
#define MEXO_STAT_H

#include "config.h"

#define STAT_FILE "stat.txt"

/* The arguments are not used: everything comes from stat_v. */
void print_mexo_stat(mexo_config_t* cfg, int cnt);

#endif
