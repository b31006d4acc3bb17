/*
 * Definitions of the run-wide globals declared in globals.h and data_struct.h.
 */
#include "globals.h"

mexo_stat_t stat_v;
data_t* data_v;
key_freq_t* key_freq_v;
