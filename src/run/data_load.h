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

/* Keyword entries per keyword as the loader counts them, until the
 * frequency map is made from them.  Each group of ids keeps the order in
 * which its ids first appear. */
typedef struct key_counts {
    std::vector<double> count;             /* entries per keyword id, for ids below a limit */
    std::vector<double> first_seen;        /* the ids counted in count */
    keyfreq_map_t large;                   /* entries per larger id */
    std::vector<double> large_first_seen;  /* the ids counted in large */
} key_counts_t;

/* Loads the dataset and counts its keyword entries into counts (empty). */
data_t* read_data_counting(mexo_config_t* cfg, key_counts_t* counts);
size_t distinct_keywords(const key_counts_t* counts);
/* Adds the counts to the map; the map holds them as read_data_mexo's. */
void fill_keyfreq_map(const key_counts_t* counts, keyfreq_map_t* keyfreq_hashmap);
/* Loads the dataset and counts its keyword entries into the map. */
data_t* read_data_mexo(mexo_config_t* cfg, keyfreq_map_t* keyfreq_hashmap);

#endif
