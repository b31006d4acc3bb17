/*
 * Loading the dataset named by the configuration: the location file and
 * the keyword file, one record per object.  Every keyword entry adds 1 to
 * its keyword's count, kept aside for a frequency map that only some
 * algorithms read, or put in the map at once.  A damaged file prints the
 * file, record and problem and ends the run with status 1.
 */
#ifndef DATA_LOAD_H
#define DATA_LOAD_H

#include <vector>

#include "config.h"
#include "dataset.h"
#include "globals.h"
#include "query_gen.h"

/* Keyword entries per keyword as the loader counts them, until the
 * frequency map is made from them: ids below a limit in a table, larger
 * ones in a map. */
typedef struct key_counts {
    key_freq_t table;                     /* ids below the limit; table.freq ends at the largest */
    keyfreq_map_t large;                  /* entries per larger id */
    std::vector<double> large_first_seen; /* the larger ids, in order of first appearance */
} key_counts_t;

/* Loads the dataset and counts its keyword entries into counts (empty). */
data_t* read_data_counting(mexo_config_t* cfg, key_counts_t* counts);
size_t distinct_keywords(const key_counts_t* counts);
/* Adds the counts of the dataset loaded with them to the map; the map holds
 * them as read_data_mexo's. */
void fill_keyfreq_map(const key_counts_t* counts, const data_t* data_v, keyfreq_map_t* keyfreq_hashmap);
/* Loads the dataset and counts its keyword entries into the map. */
data_t* read_data_mexo(mexo_config_t* cfg, keyfreq_map_t* keyfreq_hashmap);

#endif
