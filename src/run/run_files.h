/*
 * The files of a run, checked before anything is read or written: no
 * output may be an input or another output (compared by device and inode,
 * so links and symbolic links count), every output must be writable, and
 * the working folder's outputs belong to one run at a time (an advisory
 * lock on the folder itself, held until the process ends, so nothing is
 * left behind).  Every failure is a message on standard error and status 1.
 */
#ifndef RUN_FILES_H
#define RUN_FILES_H

#include "config.h"

#define RESULT_FILE "result.txt"

/* Stops the run when another run holds the working folder. */
void lock_working_folder();
/* Stops the run when an output clashes with an input or another output,
 * or cannot be written. */
void check_run_files(const mexo_config_t* cfg);

#endif
