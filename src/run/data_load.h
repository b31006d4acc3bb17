/*
 * Loading the dataset named by the configuration: the location file and
 * the keyword file, one record per object.  Every keyword entry adds 1 to
 * its keyword's count.  A damaged file is an error for the caller, its
 * message naming the file, the record and the problem.
 */
#ifndef DATA_LOAD_H
#define DATA_LOAD_H

#include "config.h"
#include "dataset.h"
#include "error.h"
#include "key_freq.h"

static const int PROGRESS_STEP = 100000; /* records between progress lines */

/* The progress line of a record (0-based) and its id. */
void print_progress(int record, int id);
/* Loads the dataset and counts its keyword entries per keyword into f; a
 * file that cannot be opened or holds a bad record gives null and err
 * filled (ERR_INPUT), with nothing left allocated. */
data_t* read_data_mexo(mem_count_t* mem, mexo_config_t* cfg, key_freq_t* f, mexo_error_t* err);
/* The records of a location file (lines holding more than blanks), or -1
 * with err filled when it cannot be opened. */
int count_records(const char* path, mexo_error_t* err);

#endif
