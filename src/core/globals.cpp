/*
 * Definition of the run-wide statistics record declared in data_struct.h.
 */
#include "globals.h"

mexo_stat_t stat_v;
