/*
 * The run-wide globals, written by the driver in the order of a run and read
 * everywhere: the statistics record (declared with its counters in
 * data_struct.h), the dataset and its keyword frequencies.  They are defined
 * in globals.cpp, so every layer links without the driver.
 */
#ifndef GLOBALS_H
#define GLOBALS_H

#include "data_struct.h"
#include "dataset.h"
#include "key_freq.h"

extern data_t* data_v;                 /* the dataset */
extern key_freq_t* key_freq_v;         /* keyword entries per keyword of the dataset */

#endif
